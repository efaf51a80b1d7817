<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>HelpText</name>
    <message>
        <source>Welcome to TAVRIN! TAVRIN is a little applet that tells you when your friends and family are connected to the Internet or to your network, and tells them when you are. To use it you need to know your own IP address and the IP addresses of the people you want to notify, and they need to know yours.</source>
        <translation>Willkommen bei TAVRIN! TAVRIN ist ein kleines Programm, das Ihnen sagt, wann Ihre Freunde und Ihre Familie mit dem Internet oder mit Ihrem Netz verbunden sind, und das ihnen sagt, wann Sie es sind. Dazu brauchen Sie Ihre eigene IP-Adresse und die IP-Adressen der Menschen, die Sie benachrichtigen möchten, und diese brauchen Ihre.</translation>
    </message>
    <message>
        <source>How do I find out my IP Address you ask?  Your computer comes with a small program called PING. PING sends a few test messages to a computer and shows its address while it does so, which makes it a handy way to learn your own address.</source>
        <translation>Wie finde ich meine IP-Adresse heraus, fragen Sie?  Ihr Computer bringt ein kleines Programm namens PING mit. PING schickt einige Testnachrichten an einen Computer und zeigt dabei seine Adresse an; so erfahren Sie bequem Ihre eigene Adresse.</translation>
    </message>
    <message>
        <source>How do I use PING you ask?  First you need the name of your computer, because PING wants to know which computer to talk to.</source>
        <translation>Wie benutze ich PING, fragen Sie?  Zuerst brauchen Sie den Namen Ihres Computers, denn PING will wissen, mit welchem Computer es sprechen soll.</translation>
    </message>
    <message>
        <source>How do I find out the name of my computer you ask?  Open your desktop&apos;s Settings, go to About (on some desktops it is System or Details) and look for the Device Name or Computer Name. A terminal will tell you too: type hostname and press Enter.</source>
        <translation>Wie finde ich den Namen meines Computers heraus, fragen Sie?  Öffnen Sie die Einstellungen Ihrer Arbeitsumgebung, gehen Sie zu Info (auf manchen Arbeitsumgebungen heißt es System oder Details) und suchen Sie den Gerätenamen oder Computernamen. Auch ein Terminal sagt es Ihnen: Geben Sie hostname ein und drücken Sie die Eingabetaste.</translation>
    </message>
    <message>
        <source>Now connect to the Internet as usual and open a Terminal from the applications menu. Type ping -c 4, a space and the name of your computer, and press Enter. For a computer called kitchenpc you will see something like this:&#x2028;64 bytes from kitchenpc (192.0.2.10): icmp_seq=1 ttl=64 time=0.04 ms&#x2028;64 bytes from kitchenpc (192.0.2.10): icmp_seq=2 ttl=64 time=0.05 ms&#x2028;64 bytes from kitchenpc (192.0.2.10): icmp_seq=3 ttl=64 time=0.05 ms&#x2028;64 bytes from kitchenpc (192.0.2.10): icmp_seq=4 ttl=64 time=0.04 ms&#x2028;The number in brackets, here 192.0.2.10, is your IP address. Give it to your friends so that they can add you to their list. If it starts with 127, PING only reached your computer from inside: type hostname -I instead.</source>
        <translation>Verbinden Sie sich nun wie gewohnt mit dem Internet und öffnen Sie ein Terminal aus dem Anwendungsmenü. Geben Sie ping -c 4, ein Leerzeichen und den Namen Ihres Computers ein und drücken Sie die Eingabetaste. Bei einem Computer namens kitchenpc sehen Sie etwa dies:&#x2028;64 bytes from kitchenpc (192.0.2.10): icmp_seq=1 ttl=64 time=0.04 ms&#x2028;64 bytes from kitchenpc (192.0.2.10): icmp_seq=2 ttl=64 time=0.05 ms&#x2028;64 bytes from kitchenpc (192.0.2.10): icmp_seq=3 ttl=64 time=0.05 ms&#x2028;64 bytes from kitchenpc (192.0.2.10): icmp_seq=4 ttl=64 time=0.04 ms&#x2028;Die Zahl in Klammern, hier 192.0.2.10, ist Ihre IP-Adresse. Geben Sie sie Ihren Freunden, damit sie Sie in ihre Liste aufnehmen können. Beginnt sie mit 127, hat PING Ihren Computer nur von innen erreicht: Geben Sie dann hostname -I ein.</translation>
    </message>
    <message>
        <source>How do I add people to MY list you ask ?  Open Notify List and choose Add Delete form List. Press ADD, type any name you like for the person, then click in the IP ADDRESS box next to it and type that person&apos;s IP address. Press DONE when you have finished.</source>
        <translation>Wie nehme ich Leute in MEINE Liste auf, fragen Sie ?  Öffnen Sie Benachrichtigungsliste und wählen Sie Liste bearbeiten. Drücken Sie NEU, geben Sie einen beliebigen Namen für die Person ein, klicken Sie dann in das Feld IP-ADRESSE daneben und geben Sie die IP-Adresse dieser Person ein. Drücken Sie FERTIG, wenn Sie fertig sind.</translation>
    </message>
    <message>
        <source>To notify the people on your list that you are here, press SAY HELLO. Pressing OK puts TAVRIN into the system tray, where it waits as a little phone at the lower right of your screen (or wherever your desktop keeps it). Double-click the phone to bring TAVRIN back, for instance to SAY HELLO again.</source>
        <translation>Um den Leuten auf Ihrer Liste zu sagen, dass Sie da sind, drücken Sie HALLO SAGEN. OK legt TAVRIN in den Systembereich der Kontrollleiste, wo es als kleines Telefon unten rechts auf Ihrem Bildschirm wartet (oder wo immer Ihre Arbeitsumgebung es ablegt). Ein Doppelklick auf das Telefon holt TAVRIN zurück, etwa um wieder HALLO ZU SAGEN.</translation>
    </message>
    <message>
        <source>Under OPTIONS you will find ALERT ME. When it is ticked, TAVRIN pops up by itself as soon as someone says hello to you.</source>
        <translation>Unter OPTIONEN finden Sie ALARM. Ist es angehakt, erscheint TAVRIN von selbst, sobald jemand Ihnen Hallo sagt.</translation>
    </message>
    <message>
        <source>Questions or comments? We would love to hear from you: send an e-mail to tavrin@example.org.</source>
        <translation>Fragen oder Anmerkungen? Wir freuen uns, von Ihnen zu hören: Schreiben Sie eine E-Mail an tavrin@example.org.</translation>
    </message>
    <message>
        <source>And remember..... This is VERSION 1.... it ain&apos;t perfect......</source>
        <translation>Und denken Sie daran..... Dies ist VERSION 1.... sie ist nicht perfekt......</translation>
    </message>
</context>
<context>
    <name>HelpWindow</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>How to use the program. You may add your own notes here.</source>
        <translation>Wie das Programm benutzt wird. Sie können hier eigene Notizen ergänzen.</translation>
    </message>
    <message>
        <source>Closes the help.</source>
        <translation>Schließt die Hilfe.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>I AM TAVRIN</source>
        <translation>ICH BIN TAVRIN</translation>
    </message>
    <message>
        <source>My Name</source>
        <translation>Mein Name</translation>
    </message>
    <message>
        <source>The name your friends see. Type it and press Enter.</source>
        <translation>Der Name, den Ihre Freunde sehen. Geben Sie ihn ein und drücken Sie die Eingabetaste.</translation>
    </message>
    <message>
        <source>Present</source>
        <translation>Anwesend</translation>
    </message>
    <message>
        <source>Who is at their computer now, one name per line.</source>
        <translation>Wer gerade am Computer ist, ein Name pro Zeile.</translation>
    </message>
    <message>
        <source>&amp;Say Hello</source>
        <translation>&amp;Hallo sagen</translation>
    </message>
    <message>
        <source>Tells everyone on your contact list that you are here.</source>
        <translation>Sagt allen auf Ihrer Kontaktliste, dass Sie da sind.</translation>
    </message>
    <message>
        <source>O&amp;K</source>
        <translation>O&amp;K</translation>
    </message>
    <message>
        <source>Puts this window into the system tray.</source>
        <translation>Legt dieses Fenster in den Systembereich der Kontrollleiste.</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>B&amp;eenden</translation>
    </message>
    <message>
        <source>Tells everyone on your contact list that you are leaving, and ends the program.</source>
        <translation>Sagt allen auf Ihrer Kontaktliste, dass Sie gehen, und beendet das Programm.</translation>
    </message>
    <message>
        <source>&amp;Notify List</source>
        <translation>&amp;Benachrichtigungsliste</translation>
    </message>
    <message>
        <source>&amp;Add Delete form List</source>
        <translation>&amp;Liste bearbeiten</translation>
    </message>
    <message>
        <source>Opens the list of people to notify.</source>
        <translation>Öffnet die Liste der Leute, die benachrichtigt werden.</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <source>&amp;Alert Me </source>
        <translation>&amp;Alarm </translation>
    </message>
    <message>
        <source>Brings this window back when someone says hello or goodbye.</source>
        <translation>Holt dieses Fenster zurück, wenn jemand Hallo oder Tschüss sagt.</translation>
    </message>
    <message>
        <source>My &amp;Name</source>
        <translation>Mein &amp;Name</translation>
    </message>
    <message>
        <source>Sets the name your friends see.</source>
        <translation>Legt den Namen fest, den Ihre Freunde sehen.</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Shows how to use the program.</source>
        <translation>Zeigt, wie das Programm benutzt wird.</translation>
    </message>
    <message>
        <source>Your name is kept with your contacts, and the list is still empty.

Add a contact first under &quot;Notify List&quot;, then set your name again.</source>
        <translation>Ihr Name wird bei Ihren Kontakten gespeichert, und die Liste ist noch leer.

Nehmen Sie zuerst unter „Benachrichtigungsliste“ einen Kontakt auf und geben Sie dann Ihren Namen erneut ein.</translation>
    </message>
    <message>
        <source>Your name could not be stored.

%1</source>
        <translation>Ihr Name konnte nicht gespeichert werden.

%1</translation>
    </message>
    <message>
        <source>The People window cannot be opened.

%1</source>
        <translation>Das Fenster Personen kann nicht geöffnet werden.

%1</translation>
    </message>
</context>
<context>
    <name>PeopleDatabase</name>
    <message>
        <source>The contact database %1 cannot be used: %2.</source>
        <translation>Die Kontaktdatenbank %1 kann nicht benutzt werden: %2.</translation>
    </message>
    <message>
        <source>the folder %1 could not be created</source>
        <translation>der Ordner %1 konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>the folder %1 could not be created (%2)</source>
        <translation>der Ordner %1 konnte nicht angelegt werden (%2)</translation>
    </message>
    <message>
        <source>the file cannot be opened for writing</source>
        <translation>die Datei kann nicht zum Schreiben geöffnet werden</translation>
    </message>
    <message>
        <source>the file cannot be read as a database</source>
        <translation>die Datei kann nicht als Datenbank gelesen werden</translation>
    </message>
    <message>
        <source>the table people cannot be created</source>
        <translation>die Tabelle people kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>the columns of the table people cannot be read</source>
        <translation>die Spalten der Tabelle people können nicht gelesen werden</translation>
    </message>
    <message>
        <source>the table people has no column %1</source>
        <translation>die Tabelle people hat keine Spalte %1</translation>
    </message>
    <message>
        <source>the table people cannot be written to the file</source>
        <translation>die Tabelle people kann nicht in die Datei geschrieben werden</translation>
    </message>
    <message>
        <source>no file name was given</source>
        <translation>es wurde kein Dateiname angegeben</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 ist kein Ordner</translation>
    </message>
    <message>
        <source>the folder %1 is read-only</source>
        <translation>der Ordner %1 ist schreibgeschützt</translation>
    </message>
    <message>
        <source>it is a folder, not a file</source>
        <translation>sie ist ein Ordner, keine Datei</translation>
    </message>
    <message>
        <source>the file is read-only</source>
        <translation>die Datei ist schreibgeschützt</translation>
    </message>
    <message>
        <source>the file cannot be read (%1)</source>
        <translation>die Datei kann nicht gelesen werden (%1)</translation>
    </message>
    <message>
        <source>the file is not an SQLite database</source>
        <translation>die Datei ist keine SQLite-Datenbank</translation>
    </message>
    <message>
        <source>the file cannot be opened (%1)</source>
        <translation>die Datei kann nicht geöffnet werden (%1)</translation>
    </message>
</context>
<context>
    <name>PeopleModel</name>
    <message>
        <source>(no name)</source>
        <translation>(ohne Namen)</translation>
    </message>
    <message>
        <source>Not stored yet: %1</source>
        <translation>Noch nicht gespeichert: %1</translation>
    </message>
    <message>
        <source>This contact has no IP address and will not be notified.</source>
        <translation>Dieser Kontakt hat keine IP-Adresse und wird nicht benachrichtigt.</translation>
    </message>
    <message>
        <source>This contact will not be notified: &quot;%1&quot; is not an IPv4 or IPv6 address.</source>
        <translation>Dieser Kontakt wird nicht benachrichtigt: „%1“ ist keine IPv4- oder IPv6-Adresse.</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Person</source>
        <translation>Person</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>The change to the contact %1 could not be stored. It stays in the grid in italics; DONE tries again.</source>
        <translation>Die Änderung am Kontakt %1 konnte nicht gespeichert werden. Sie bleibt kursiv in der Tabelle; FERTIG versucht es erneut.</translation>
    </message>
    <message>
        <source>The new contact %1 could not be stored. It stays in the grid in italics; DONE tries again.</source>
        <translation>Der neue Kontakt %1 konnte nicht gespeichert werden. Er bleibt kursiv in der Tabelle; FERTIG versucht es erneut.</translation>
    </message>
    <message>
        <source>The contact %1 could not be deleted.</source>
        <translation>Der Kontakt %1 konnte nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>A new empty contact could not be stored.</source>
        <translation>Ein neuer leerer Kontakt konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>The contact list cannot be shown in the new order.</source>
        <translation>Die Kontaktliste kann nicht in der neuen Reihenfolge gezeigt werden.</translation>
    </message>
    <message>
        <source>The contact list could not be read again.</source>
        <translation>Die Kontaktliste konnte nicht erneut gelesen werden.</translation>
    </message>
</context>
<context>
    <name>PeopleSource</name>
    <message>
        <source>the file cannot be opened</source>
        <translation>kann die Datei nicht geöffnet werden</translation>
    </message>
    <message>
        <source>the file cannot be prepared for sharing</source>
        <translation>kann die Datei nicht für gemeinsame Nutzung vorbereitet werden</translation>
    </message>
    <message>
        <source>The record source &quot;%1&quot; is not one of the known sources.</source>
        <translation>Die Datenquelle „%1“ ist keine der bekannten Quellen.</translation>
    </message>
    <message>
        <source>the rows cannot be read</source>
        <translation>können die Zeilen nicht gelesen werden</translation>
    </message>
    <message>
        <source>There is no current row to move on from.</source>
        <translation>Es gibt keine aktuelle Zeile, von der aus weitergegangen werden kann.</translation>
    </message>
    <message>
        <source>There are no rows.</source>
        <translation>Es gibt keine Zeilen.</translation>
    </message>
    <message>
        <source>There is no row %1.</source>
        <translation>Es gibt keine Zeile %1.</translation>
    </message>
    <message>
        <source>There is no current row to read %1 from.</source>
        <translation>Es gibt keine aktuelle Zeile, aus der %1 gelesen werden kann.</translation>
    </message>
    <message>
        <source>The table people has no column %1.</source>
        <translation>Die Tabelle people hat keine Spalte %1.</translation>
    </message>
    <message>
        <source>There is no current row to edit.</source>
        <translation>Es gibt keine aktuelle Zeile zum Bearbeiten.</translation>
    </message>
    <message>
        <source>No row is being edited or added, so %1 cannot be set.</source>
        <translation>Keine Zeile wird bearbeitet oder hinzugefügt, daher kann %1 nicht gesetzt werden.</translation>
    </message>
    <message>
        <source>The column ID is assigned by the database and cannot be set.</source>
        <translation>Die Spalte ID vergibt die Datenbank; sie kann nicht gesetzt werden.</translation>
    </message>
    <message>
        <source>No row is being edited or added, so there is nothing to store.</source>
        <translation>Keine Zeile wird bearbeitet oder hinzugefügt, daher gibt es nichts zu speichern.</translation>
    </message>
    <message>
        <source>the row cannot be stored</source>
        <translation>kann die Zeile nicht gespeichert werden</translation>
    </message>
    <message>
        <source>The row cannot be stored: it is no longer in the file.</source>
        <translation>Die Zeile kann nicht gespeichert werden: Sie ist nicht mehr in der Datei.</translation>
    </message>
    <message>
        <source>the new row cannot be stored</source>
        <translation>kann die neue Zeile nicht gespeichert werden</translation>
    </message>
    <message>
        <source>There is no current row to delete.</source>
        <translation>Es gibt keine aktuelle Zeile zum Löschen.</translation>
    </message>
    <message>
        <source>the row cannot be deleted</source>
        <translation>kann die Zeile nicht gelöscht werden</translation>
    </message>
    <message>
        <source>The row cannot be deleted: it is no longer in the file.</source>
        <translation>Die Zeile kann nicht gelöscht werden: Sie ist nicht mehr in der Datei.</translation>
    </message>
    <message>
        <source>the own name cannot be kept</source>
        <translation>kann der eigene Name nicht erhalten werden</translation>
    </message>
    <message>
        <source>the deletion cannot be written to the file</source>
        <translation>kann das Löschen nicht in die Datei geschrieben werden</translation>
    </message>
    <message>
        <source>No row has been added or changed yet.</source>
        <translation>Es wurde noch keine Zeile hinzugefügt oder geändert.</translation>
    </message>
    <message>
        <source>The row last added or changed is not among the loaded rows.</source>
        <translation>Die zuletzt hinzugefügte oder geänderte Zeile ist nicht unter den geladenen Zeilen.</translation>
    </message>
    <message>
        <source>the own name cannot be read</source>
        <translation>kann der eigene Name nicht gelesen werden</translation>
    </message>
    <message>
        <source>The contact database %1 is not open.</source>
        <translation>Die Kontaktdatenbank %1 ist nicht geöffnet.</translation>
    </message>
    <message>
        <source>In the contact database %1 %2: %3.</source>
        <translation>In der Kontaktdatenbank %1 %2: %3.</translation>
    </message>
</context>
<context>
    <name>PeopleWindow</name>
    <message>
        <source>People</source>
        <translation>Personen</translation>
    </message>
    <message>
        <source>&amp;People To Notify</source>
        <translation>&amp;Zu benachrichtigen</translation>
    </message>
    <message>
        <source>People To Notify</source>
        <translation>Zu benachrichtigen</translation>
    </message>
    <message>
        <source>Your contacts, a name and an IP address each. Type into a cell to change it; the empty row at the bottom takes a new contact; Delete removes the selected rows.</source>
        <translation>Ihre Kontakte, je ein Name und eine IP-Adresse. Tippen Sie in eine Zelle, um sie zu ändern; die leere Zeile unten nimmt einen neuen Kontakt auf; Entf löscht die ausgewählten Zeilen.</translation>
    </message>
    <message>
        <source>&amp;ADD</source>
        <translation>&amp;NEU</translation>
    </message>
    <message>
        <source>Adds an empty contact at the top and starts typing its name.</source>
        <translation>Fügt oben einen leeren Kontakt hinzu und beginnt mit der Eingabe seines Namens.</translation>
    </message>
    <message>
        <source>&amp;DELETE</source>
        <translation>&amp;LÖSCHEN</translation>
    </message>
    <message>
        <source>Deletes the current contact after asking.</source>
        <translation>Löscht den aktuellen Kontakt nach einer Rückfrage.</translation>
    </message>
    <message>
        <source>D&amp;ONE</source>
        <translation>&amp;FERTIG</translation>
    </message>
    <message>
        <source>Stores the changes and closes this window.</source>
        <translation>Speichert die Änderungen und schließt dieses Fenster.</translation>
    </message>
    <message>
        <source>CONFIRM</source>
        <translation>BESTÄTIGEN</translation>
    </message>
    <message>
        <source>ARE SURE YOU WANT TO MAKE THESE CHANGES ?</source>
        <translation>WOLLEN SIE DIESE ÄNDERUNGEN WIRKLICH VORNEHMEN ?</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>TAVRIN cannot receive presence messages: UDP port %1 is already in use by another program or by another user&apos;s copy of TAVRIN.

%2</source>
        <translation>TAVRIN kann keine Anwesenheitsnachrichten empfangen: Der UDP-Port %1 wird schon von einem anderen Programm oder von der TAVRIN-Kopie eines anderen Benutzers verwendet.

%2</translation>
    </message>
    <message>
        <source>TAVRIN cannot open its contact list.

%1</source>
        <translation>TAVRIN kann seine Kontaktliste nicht öffnen.

%1</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>The socket %1 cannot be made: %2</source>
        <translation>Der Socket %1 kann nicht angelegt werden: %2</translation>
    </message>
</context>
<context>
    <name>UdpEndpoint</name>
    <message>
        <source>UDP port %1 cannot be opened: %2</source>
        <translation>Der UDP-Port %1 kann nicht geöffnet werden: %2</translation>
    </message>
</context>
</TS>
