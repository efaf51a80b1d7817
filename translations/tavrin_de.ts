<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>CommandLine</name>
    <message>
        <source>Tells your contacts when you are at your computer, and you when they are, over UDP port %1.</source>
        <translation>Sagt Ihren Kontakten, wann Sie an Ihrem Computer sind, und Ihnen, wann sie es sind, über den UDP-Port %1.</translation>
    </message>
    <message>
        <source>Print these options and end.</source>
        <translation>Diese Optionen ausgeben und beenden.</translation>
    </message>
    <message>
        <source>Print the version and end.</source>
        <translation>Die Version ausgeben und beenden.</translation>
    </message>
    <message>
        <source>Start hidden in the system tray (minimized where there is no tray).</source>
        <translation>Versteckt im Systembereich starten (minimiert, wo es keinen Systembereich gibt).</translation>
    </message>
    <message>
        <source>Use this contact file instead of the usual one; it is created when missing.</source>
        <translation>Diese Kontaktdatei statt der üblichen benutzen; sie wird angelegt, wenn sie fehlt.</translation>
    </message>
    <message>
        <source>file</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Listen on and send to this UDP port instead of %1; every copy that is to meet must use the same port.</source>
        <translation>Auf diesem UDP-Port statt auf %1 empfangen und senden; alle Kopien, die sich finden sollen, müssen denselben Port benutzen.</translation>
    </message>
    <message>
        <source>number</source>
        <translation>Zahl</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Unerwartetes Argument „%1“.</translation>
    </message>
    <message>
        <source>Option &apos;%1&apos; is given more than once.</source>
        <translation>Die Option „%1“ ist mehrfach angegeben.</translation>
    </message>
    <message>
        <source>The contact file name is empty.</source>
        <translation>Der Name der Kontaktdatei ist leer.</translation>
    </message>
    <message>
        <source>%1 is not a file that can hold contacts.</source>
        <translation>%1 ist keine Datei, die Kontakte aufnehmen kann.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a UDP port (1 to 65535).</source>
        <translation>„%1“ ist kein UDP-Port (1 bis 65535).</translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos; for more information.</source>
        <translation>Weitere Informationen mit „%1 --help“.</translation>
    </message>
    <message>
        <source>Cannot write to standard output: %1</source>
        <translation>Die Standardausgabe kann nicht geschrieben werden: %1</translation>
    </message>
</context>
<context>
    <name>ContactStore</name>
    <message>
        <source>read the contacts</source>
        <translation>die Kontakte lesen</translation>
    </message>
    <message>
        <source>The contact file %1 is not the one the list was read from, so nothing was stored. The list is read again from the file now in use: make the change again.</source>
        <translation>Die Kontaktdatei %1 ist nicht die, aus der die Liste gelesen wurde, daher wurde nichts gespeichert. Die Liste wird aus der jetzt benutzten Datei neu gelesen: Nehmen Sie die Änderung erneut vor.</translation>
    </message>
    <message>
        <source>store the change</source>
        <translation>die Änderung speichern</translation>
    </message>
    <message>
        <source>The row cannot be stored: it is no longer in the contact file %1.</source>
        <translation>Die Zeile kann nicht gespeichert werden: Sie ist nicht mehr in der Kontaktdatei %1.</translation>
    </message>
    <message>
        <source>store the new contact</source>
        <translation>den neuen Kontakt speichern</translation>
    </message>
    <message>
        <source>The contact file %1 is not the one the list was read from, so nothing was deleted. The list is read again from the file now in use: delete again if you still want to.</source>
        <translation>Die Kontaktdatei %1 ist nicht die, aus der die Liste gelesen wurde, daher wurde nichts gelöscht. Die Liste wird aus der jetzt benutzten Datei neu gelesen: Löschen Sie erneut, wenn Sie es noch möchten.</translation>
    </message>
    <message>
        <source>The row cannot be deleted: it is no longer in the contact file %1.</source>
        <translation>Die Zeile kann nicht gelöscht werden: Sie ist nicht mehr in der Kontaktdatei %1.</translation>
    </message>
    <message>
        <source>delete the row</source>
        <translation>die Zeile löschen</translation>
    </message>
    <message>
        <source>keep your name while deleting the first row</source>
        <translation>beim Löschen der ersten Zeile Ihren Namen behalten</translation>
    </message>
    <message>
        <source>The contact file %1 is not open.</source>
        <translation>Die Kontaktdatei %1 ist nicht geöffnet.</translation>
    </message>
    <message>
        <source>read your name</source>
        <translation>Ihren Namen lesen</translation>
    </message>
    <message>
        <source>The row was not deleted: another program changed it in the contact file %1 after it was read.</source>
        <translation>Die Zeile wurde nicht gelöscht: Ein anderes Programm hat sie in der Kontaktdatei %1 geändert, nachdem sie gelesen wurde.</translation>
    </message>
    <message>
        <source>The row was not stored: another program changed it in the contact file %1 after it was read.</source>
        <translation>Die Zeile wurde nicht gespeichert: Ein anderes Programm hat sie in der Kontaktdatei %1 geändert, nachdem sie gelesen wurde.</translation>
    </message>
</context>
<context>
    <name>DesktopNotifier</name>
    <message>
        <source>%1 is here</source>
        <translation>%1 ist da</translation>
    </message>
    <message>
        <source>%1 has left</source>
        <translation>%1 ist gegangen</translation>
    </message>
    <message>
        <source>Desktop notifications cannot be shown: %1</source>
        <translation>Desktop-Benachrichtigungen können nicht angezeigt werden: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n people came</source>
        <comment>notification summary</comment>
        <translation>
            <numerusform>%n Person ist gekommen</numerusform>
            <numerusform>%n Personen sind gekommen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n people left</source>
        <comment>notification summary</comment>
        <translation>
            <numerusform>%n Person ist gegangen</numerusform>
            <numerusform>%n Personen sind gegangen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n people came, %1 left</source>
        <comment>notification summary</comment>
        <translation>
            <numerusform>%n Person ist gekommen, %1 gegangen</numerusform>
            <numerusform>%n Personen sind gekommen, %1 gegangen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 came, %n people left</source>
        <comment>notification summary</comment>
        <translation>
            <numerusform>%1 gekommen, %n Person gegangen</numerusform>
            <numerusform>%1 gekommen, %n Personen gegangen</numerusform>
        </translation>
    </message>
    <message>
        <source>no session bus</source>
        <translation>kein Sitzungsbus</translation>
    </message>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <comment>names in a notification summary</comment>
        <translation>
            <numerusform>%1 und %n weitere Person</numerusform>
            <numerusform>%1 und %n weitere Personen</numerusform>
        </translation>
    </message>
    <message>
        <source>Came: %1</source>
        <comment>notification summary</comment>
        <translation>Gekommen: %1</translation>
    </message>
    <message>
        <source>Left: %1</source>
        <comment>notification summary</comment>
        <translation>Gegangen: %1</translation>
    </message>
</context>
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
    <name>Identity</name>
    <message>
        <source>%1 is a symbolic link, not a file</source>
        <translation>%1 ist eine symbolische Verknüpfung, keine Datei</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>%1 is not a regular file</source>
        <translation>%1 ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>%1 belongs to another user</source>
        <translation>%1 gehört einem anderen Benutzer</translation>
    </message>
    <message>
        <source>%1 may be read or changed by other users (its mode is %2; it must be 600)</source>
        <translation>%1 kann von anderen Benutzern gelesen oder geändert werden (ihre Rechte sind %2; sie müssen 600 sein)</translation>
    </message>
    <message>
        <source>%1 is larger than it can be</source>
        <translation>%1 ist größer, als sie sein kann</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>TAVRIN cannot use its key: %1.</source>
        <translation>TAVRIN kann seinen Schlüssel nicht verwenden: %1.</translation>
    </message>
    <message>
        <source>the cryptography library does not work on this system</source>
        <translation>die Kryptographie-Bibliothek funktioniert auf diesem System nicht</translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation>der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>%1 does not hold a key pair</source>
        <translation>%1 enthält kein Schlüsselpaar</translation>
    </message>
    <message>
        <source>%1 does not hold a counter</source>
        <translation>%1 enthält keinen Zähler</translation>
    </message>
</context>
<context>
    <name>KeyPanel</name>
    <message>
        <source>&amp;Forget Key</source>
        <translation>Schlüssel ver&amp;gessen</translation>
    </message>
    <message>
        <source>Accept &amp;New Key</source>
        <translation>Neuen Schlüssel &amp;annehmen</translation>
    </message>
    <message>
        <source>Forgets the key pinned to this contact&apos;s address; the next signed hello from there pins a key again.</source>
        <translation>Vergisst den an die Adresse dieses Kontakts gebundenen Schlüssel; das nächste signierte Hallo von dort bindet wieder einen Schlüssel.</translation>
    </message>
    <message>
        <source>Pins the new key this contact offered in place of the old one.</source>
        <translation>Bindet den neuen Schlüssel, den dieser Kontakt angeboten hat, anstelle des alten.</translation>
    </message>
    <message>
        <source>This copy has no key: its hellos and goodbyes are not signed.</source>
        <translation>Diese Kopie hat keinen Schlüssel: ihr Hallo und Tschüss sind nicht signiert.</translation>
    </message>
    <message>
        <source>Your own fingerprint: %1</source>
        <translation>Ihr eigener Fingerabdruck: %1</translation>
    </message>
    <message>
        <source>Key: none, without an IP address.</source>
        <translation>Schlüssel: keiner, ohne IP-Adresse.</translation>
    </message>
    <message>
        <source>Key: not verified. The first signed hello from %1 pins its key.</source>
        <translation>Schlüssel: nicht geprüft. Das erste signierte Hallo von %1 bindet seinen Schlüssel.</translation>
    </message>
    <message>
        <source>Key: %1, verified: only hellos and goodbyes signed with it count.</source>
        <translation>Schlüssel: %1, geprüft: nur damit signiertes Hallo und Tschüss zählt.</translation>
    </message>
    <message>
        <source>A new key, %1, was refused. Compare it with the contact before you accept it.</source>
        <translation>Ein neuer Schlüssel, %1, wurde abgewiesen. Vergleichen Sie ihn mit dem Kontakt, bevor Sie ihn annehmen.</translation>
    </message>
</context>
<context>
    <name>LoginWatcher</name>
    <message>
        <source>Saying goodbye to your contacts</source>
        <translation>Verabschiedet sich bei Ihren Kontakten</translation>
    </message>
    <message>
        <source>Sleep cannot be delayed for the goodbye: %1</source>
        <translation>Der Ruhezustand kann für das Tschüss nicht aufgeschoben werden: %1</translation>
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
        <source>The People window cannot be opened.

%1</source>
        <translation>Das Fenster Personen kann nicht geöffnet werden.

%1</translation>
    </message>
    <message>
        <source>&amp;Settings...</source>
        <translation>&amp;Einstellungen...</translation>
    </message>
    <message>
        <source>&amp;Show TAVRIN</source>
        <translation>TAVRIN an&amp;zeigen</translation>
    </message>
    <message>
        <source>Say &amp;Hello</source>
        <translation>&amp;Hallo sagen</translation>
    </message>
    <message>
        <source>Se&amp;ttings...</source>
        <translation>Ein&amp;stellungen...</translation>
    </message>
    <message>
        <source>Start at &amp;login, hidden in the tray</source>
        <translation>Bei der Anme&amp;ldung starten, versteckt im Systembereich</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Start at login could not be changed.

%1</source>
        <translation>Der Start bei der Anmeldung konnte nicht geändert werden.

%1</translation>
    </message>
    <message>
        <source>Your name is too long to be announced: a hello can carry at most %1 bytes of it, and this name takes %2 bytes.

Shorten it and press Enter again, or press Escape to keep the name you had.</source>
        <translation>Ihr Name ist zu lang, um ihn anzukündigen: Ein Hallo kann höchstens %1 Bytes davon tragen, und dieser Name braucht %2 Bytes.

Kürzen Sie ihn und drücken Sie erneut die Eingabetaste, oder drücken Sie Escape, um Ihren bisherigen Namen zu behalten.</translation>
    </message>
    <message>
        <source>Your name could not be stored. It is still in the box: press Enter to try again, or Escape to leave it.

%1</source>
        <translation>Ihr Name konnte nicht gespeichert werden. Er steht noch im Feld: Drücken Sie die Eingabetaste, um es erneut zu versuchen, oder Escape, um es zu lassen.

%1</translation>
    </message>
    <message>
        <source>There is no system tray to keep TAVRIN in, so this window stays open. It goes into the tray as soon as one appears.</source>
        <translation>Es gibt keinen Systembereich, in dem TAVRIN warten könnte, daher bleibt dieses Fenster offen. Sobald ein Systembereich erscheint, zieht es dorthin um.</translation>
    </message>
</context>
<context>
    <name>PeopleDatabase</name>
    <message>
        <source>the folder %1 could not be created</source>
        <translation>der Ordner %1 konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>the table people has no column %1</source>
        <translation>die Tabelle people hat keine Spalte %1</translation>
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
        <source>it is a device or a pipe, not a file</source>
        <translation>sie ist ein Gerät oder eine Pipe, keine Datei</translation>
    </message>
    <message>
        <source>the file is read-only</source>
        <translation>die Datei ist schreibgeschützt</translation>
    </message>
    <message>
        <source>the file is not an SQLite database</source>
        <translation>die Datei ist keine SQLite-Datenbank</translation>
    </message>
    <message>
        <source>The contact file %1 cannot be used: %2.</source>
        <translation>Die Kontaktdatei %1 kann nicht benutzt werden: %2.</translation>
    </message>
    <message>
        <source>the folder %1 could not be created: %2</source>
        <translation>der Ordner %1 konnte nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>people is a view, and TAVRIN can keep contacts only in a table</source>
        <translation>people ist eine Sicht, und TAVRIN kann Kontakte nur in einer Tabelle führen</translation>
    </message>
    <message>
        <source>people is a virtual table, and TAVRIN can keep contacts only in an ordinary table</source>
        <translation>people ist eine virtuelle Tabelle, und TAVRIN kann Kontakte nur in einer gewöhnlichen Tabelle führen</translation>
    </message>
    <message>
        <source>the table people has columns named rowid, _rowid_ and oid, so TAVRIN cannot tell its rows apart</source>
        <translation>die Tabelle people hat Spalten namens rowid, _rowid_ und oid, daher kann TAVRIN ihre Zeilen nicht unterscheiden</translation>
    </message>
    <message>
        <source>the table people is a WITHOUT ROWID table, so TAVRIN cannot tell its rows apart</source>
        <translation>die Tabelle people ist eine WITHOUT-ROWID-Tabelle, daher kann TAVRIN ihre Zeilen nicht unterscheiden</translation>
    </message>
    <message>
        <source>another program replaced or removed it while it was being opened</source>
        <translation>ein anderes Programm hat sie ersetzt oder entfernt, während sie geöffnet wurde</translation>
    </message>
    <message>
        <source>it holds tables of another kind and no table people, and TAVRIN does not write over them</source>
        <translation>sie enthält Tabellen anderer Art und keine Tabelle people, und TAVRIN schreibt nicht darüber</translation>
    </message>
    <message>
        <source>The contact file %1 was replaced by another program while TAVRIN was running. TAVRIN now uses the new file: contacts and your name are read from it and stored in it.</source>
        <translation>Die Kontaktdatei %1 wurde von einem anderen Programm ersetzt, während TAVRIN lief. TAVRIN benutzt jetzt die neue Datei: Kontakte und Ihr Name werden aus ihr gelesen und in ihr gespeichert.</translation>
    </message>
    <message>
        <source>The contact file %1 was replaced by another program, and TAVRIN cannot use the new file. %2</source>
        <translation>Die Kontaktdatei %1 wurde von einem anderen Programm ersetzt, und TAVRIN kann die neue Datei nicht benutzen. %2</translation>
    </message>
    <message>
        <source>The contact file %1 cannot be reached: %2.</source>
        <translation>Auf die Kontaktdatei %1 kann nicht zugegriffen werden: %2.</translation>
    </message>
    <message>
        <source>The contact file %1 keeps being changed by another program; TAVRIN tries again at the next change.</source>
        <translation>Die Kontaktdatei %1 wird immer wieder von einem anderen Programm geändert; TAVRIN versucht es bei der nächsten Änderung erneut.</translation>
    </message>
    <message>
        <source>The contact file %1 was deleted by another program; TAVRIN wrote it again but cannot open it. %2</source>
        <translation>Die Kontaktdatei %1 wurde von einem anderen Programm gelöscht; TAVRIN hat sie neu geschrieben, kann sie aber nicht öffnen. %2</translation>
    </message>
    <message>
        <source>The contact file %1 was deleted by another program, and TAVRIN cannot write it again: %2.</source>
        <translation>Die Kontaktdatei %1 wurde von einem anderen Programm gelöscht, und TAVRIN kann sie nicht neu schreiben: %2.</translation>
    </message>
    <message>
        <source>The contact file %1 was deleted by another program while TAVRIN was running. TAVRIN has written it again with the contacts and the name it held, and goes on using it.</source>
        <translation>Die Kontaktdatei %1 wurde von einem anderen Programm gelöscht, während TAVRIN lief. TAVRIN hat sie mit den Kontakten und dem Namen, die es hatte, neu geschrieben und benutzt sie weiter.</translation>
    </message>
    <message>
        <source>The contact file %1 was emptied by another program, and TAVRIN cannot write it again: %2.</source>
        <translation>Die Kontaktdatei %1 wurde von einem anderen Programm geleert, und TAVRIN kann sie nicht neu schreiben: %2.</translation>
    </message>
    <message>
        <source>The contact file %1 was emptied by another program; TAVRIN wrote it again but cannot open it. %2</source>
        <translation>Die Kontaktdatei %1 wurde von einem anderen Programm geleert; TAVRIN hat sie neu geschrieben, kann sie aber nicht öffnen. %2</translation>
    </message>
    <message>
        <source>The contact file %1 was emptied by another program while TAVRIN was running. TAVRIN has written it again with the contacts and the name it held, and goes on using it.</source>
        <translation>Die Kontaktdatei %1 wurde von einem anderen Programm geleert, während TAVRIN lief. TAVRIN hat sie mit den Kontakten und dem Namen, die es hatte, neu geschrieben und benutzt sie weiter.</translation>
    </message>
    <message>
        <source>the copy written did not read back whole</source>
        <translation>die geschriebene Kopie ließ sich nicht vollständig zurücklesen</translation>
    </message>
    <message>
        <source>TAVRIN could not %1 in the contact file %2: %3.</source>
        <translation>TAVRIN konnte in der Kontaktdatei %2 nicht %1: %3.</translation>
    </message>
    <message>
        <source>another program is writing to the file right now; wait a moment and try again</source>
        <translation>ein anderes Programm schreibt gerade in die Datei; warten Sie einen Moment und versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>the file or its folder is read-only</source>
        <translation>die Datei oder ihr Ordner ist schreibgeschützt</translation>
    </message>
    <message>
        <source>the disk reported an error while reading or writing it</source>
        <translation>der Datenträger meldete beim Lesen oder Schreiben einen Fehler</translation>
    </message>
    <message>
        <source>the file is damaged</source>
        <translation>die Datei ist beschädigt</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>der Datenträger ist voll</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>die Datei kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>there was not enough memory</source>
        <translation>es war nicht genug Speicher vorhanden</translation>
    </message>
    <message>
        <source>the file refuses the change (%1)</source>
        <translation>die Datei weist die Änderung zurück (%1)</translation>
    </message>
    <message>
        <source>the database gave no reason</source>
        <translation>die Datenbank nannte keinen Grund</translation>
    </message>
    <message>
        <source>the database reported &quot;%1&quot;</source>
        <translation>die Datenbank meldete „%1“</translation>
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
        <source>The contact list could not be read again.</source>
        <translation>Die Kontaktliste konnte nicht erneut gelesen werden.</translation>
    </message>
    <message>
        <source>This contact will not be notified: &quot;%1&quot; is not an IPv4 or IPv6 address.
Did you mean %2?</source>
        <translation>Dieser Kontakt wird nicht benachrichtigt: „%1“ ist keine IPv4- oder IPv6-Adresse.
Meinten Sie %2?</translation>
    </message>
    <message>
        <source>The contact list could not be read.</source>
        <translation>Die Kontaktliste konnte nicht gelesen werden.</translation>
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
    <message>
        <source>The contact %1 was deleted by another program while you were changing it.

Keep what you typed as a new contact, or drop it?</source>
        <translation>Der Kontakt %1 wurde von einem anderen Programm gelöscht, während Sie ihn geändert haben.

Das Eingegebene als neuen Kontakt behalten oder verwerfen?</translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation>(ohne Namen)</translation>
    </message>
    <message>
        <source>&amp;Keep as New Contact</source>
        <translation>Als neuen Kontakt &amp;behalten</translation>
    </message>
    <message>
        <source>&amp;Drop Changes</source>
        <translation>Änderungen &amp;verwerfen</translation>
    </message>
    <message>
        <source>The contact %1 was changed by another program while you were changing it.

Keep what you typed as a new contact, or drop it?</source>
        <translation>Der Kontakt %1 wurde von einem anderen Programm geändert, während Sie ihn geändert haben.

Das Eingegebene als neuen Kontakt behalten oder verwerfen?</translation>
    </message>
</context>
<context>
    <name>Pins</name>
    <message>
        <source>%1 in the contact file %2: %3.</source>
        <translation>%1 in der Kontaktdatei %2: %3.</translation>
    </message>
    <message>
        <source>The pinned keys cannot be read</source>
        <translation>Die gebundenen Schlüssel können nicht gelesen werden</translation>
    </message>
    <message>
        <source>The table of pinned keys cannot be made</source>
        <translation>Die Tabelle der gebundenen Schlüssel kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>The key cannot be pinned</source>
        <translation>Der Schlüssel kann nicht gebunden werden</translation>
    </message>
    <message>
        <source>The last counter of a pinned key cannot be kept</source>
        <translation>Der letzte Zähler eines gebundenen Schlüssels kann nicht gespeichert werden</translation>
    </message>
    <message>
        <source>The pin cannot be forgotten</source>
        <translation>Die Bindung kann nicht vergessen werden</translation>
    </message>
</context>
<context>
    <name>PresenceCore</name>
    <message>
        <source>Nobody was told you are here: the contact list could not be read.

%1</source>
        <translation>Niemand hat erfahren, dass Sie da sind: Die Kontaktliste konnte nicht gelesen werden.

%1</translation>
    </message>
    <message>
        <source>Nobody was told you are leaving: the contact list could not be read.

%1</source>
        <translation>Niemand hat erfahren, dass Sie gehen: Die Kontaktliste konnte nicht gelesen werden.

%1</translation>
    </message>
    <message>
        <source>The contact list could not be read again, so your hello went to the contacts read before, as &quot;%1&quot;.

%2</source>
        <translation>Die Kontaktliste konnte nicht erneut gelesen werden. Ihr Hallo ging deshalb an die Kontakte, die zuvor gelesen wurden, als „%1“.

%2</translation>
    </message>
    <message>
        <source>The contact list could not be read again, so your goodbye went to the contacts read before, as &quot;%1&quot;.

%2</source>
        <translation>Die Kontaktliste konnte nicht erneut gelesen werden. Ihr Tschüss ging deshalb an die Kontakte, die zuvor gelesen wurden, als „%1“.

%2</translation>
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
    <message>
        <source>TAVRIN is already running for you, but it does not answer.

Wait a moment and start it again, or end the running copy first.</source>
        <translation>TAVRIN läuft für Sie bereits, antwortet aber nicht.

Warten Sie einen Moment und starten Sie es erneut, oder beenden Sie zuerst die laufende Kopie.</translation>
    </message>
    <message>
        <source>The login start entry %1 cannot be %2: %3.</source>
        <translation>Der Eintrag %1 für den Start bei der Anmeldung kann nicht %2 werden: %3.</translation>
    </message>
    <message>
        <source>written</source>
        <translation>geschrieben</translation>
    </message>
    <message>
        <source>removed</source>
        <translation>entfernt</translation>
    </message>
    <message>
        <source>its folder cannot be created</source>
        <translation>sein Ordner kann nicht angelegt werden</translation>
    </message>
</context>
<context>
    <name>RosterListModel</name>
    <message numerus="yes">
        <source>%n characters</source>
        <translation>
            <numerusform>%n Zeichen</numerusform>
            <numerusform>%n Zeichen</numerusform>
        </translation>
    </message>
    <message>
        <source>From %1</source>
        <translation>Von %1</translation>
    </message>
    <message>
        <source>From %1, %2 in your list</source>
        <translation>Von %1, in Ihrer Liste %2</translation>
    </message>
</context>
<context>
    <name>RosterView</name>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alles auswählen</translation>
    </message>
</context>
<context>
    <name>SessionGuard</name>
    <message>
        <source>Another guard already handles the signals.</source>
        <translation>Ein anderer Wächter behandelt die Signale bereits.</translation>
    </message>
    <message>
        <source>No channel for signals: %1</source>
        <translation>Kein Kanal für Signale: %1</translation>
    </message>
    <message>
        <source>Signal %1 cannot be handled: %2</source>
        <translation>Das Signal %1 kann nicht behandelt werden: %2</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>%1 cannot be written.</source>
        <translation>%1 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>%1 is not a settings file.</source>
        <translation>%1 ist keine Einstellungsdatei.</translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>When friends come and go</source>
        <translation>Wenn Freunde kommen und gehen</translation>
    </message>
    <message>
        <source>&amp;Alert Me: bring the window back</source>
        <translation>&amp;Alarm: das Fenster zurückholen</translation>
    </message>
    <message>
        <source>Show desktop no&amp;tifications</source>
        <translation>Desk&amp;top-Benachrichtigungen anzeigen</translation>
    </message>
    <message>
        <source>Say &amp;Hello at start</source>
        <translation>Beim Start &amp;Hallo sagen</translation>
    </message>
    <message>
        <source>Leave while the scr&amp;een is locked</source>
        <translation>Abwesend, solange der Bildschirm gesp&amp;errt ist</translation>
    </message>
    <message>
        <source>&amp;Keep presence fresh: say hello again every</source>
        <translation>Anwesenheit &amp;frisch halten: erneut Hallo sagen alle</translation>
    </message>
    <message>
        <source> min</source>
        <translation> Min.</translation>
    </message>
    <message>
        <source>Minutes between hellos</source>
        <translation>Minuten zwischen den Hallos</translation>
    </message>
    <message>
        <source>Settings — TAVRIN</source>
        <translation>Einstellungen — TAVRIN</translation>
    </message>
    <message>
        <source>How TAVRIN tells you that someone came or went.</source>
        <translation>Wie TAVRIN Ihnen zeigt, dass jemand gekommen oder gegangen ist.</translation>
    </message>
    <message>
        <source>Keep the list of who is present true</source>
        <translation>Die Anwesenheitsliste aktuell halten</translation>
    </message>
    <message>
        <source>Who is present is known only from hellos and goodbyes. These options send them for you as you come and go, and choose whose count.</source>
        <translation>Wer anwesend ist, erfährt TAVRIN nur aus Hallo und Tschüss. Diese Optionen senden beides für Sie, wenn Sie kommen und gehen, und legen fest, wessen Nachrichten zählen.</translation>
    </message>
    <message>
        <source>A&amp;nswer hellos</source>
        <translation>Auf Hallos a&amp;ntworten</translation>
    </message>
    <message>
        <source>Friends who start TAVRIN after you then see you too.</source>
        <translation>Dann sehen auch Freunde, die TAVRIN erst nach Ihnen starten, dass Sie da sind.</translation>
    </message>
    <message>
        <source>Say goodbye while the computer &amp;sleeps</source>
        <translation>Tschüss sagen, solange der Computer im Ruhe&amp;zustand ist</translation>
    </message>
    <message>
        <source>And hello again when it wakes or its network comes back.</source>
        <translation>Und wieder Hallo, sobald er aufwacht oder sein Netzwerk zurück ist.</translation>
    </message>
    <message>
        <source>Goodbye when the screen locks, hello when it is unlocked.</source>
        <translation>Tschüss beim Sperren des Bildschirms, Hallo beim Entsperren.</translation>
    </message>
    <message>
        <source>Names that repeated their hellos and then fall silent leave your list, as if they had said goodbye.</source>
        <translation>Wer seine Hallos regelmäßig wiederholt und dann verstummt, verschwindet aus Ihrer Liste, als hätte er Tschüss gesagt.</translation>
    </message>
    <message>
        <source>Only people from &amp;my list</source>
        <translation>Nur Leute aus &amp;meiner Liste</translation>
    </message>
    <message>
        <source>Hellos and goodbyes from addresses that are not in your contact list are ignored.</source>
        <translation>Hallo und Tschüss von Adressen, die nicht in Ihrer Kontaktliste stehen, werden nicht beachtet.</translation>
    </message>
    <message>
        <source>Starting</source>
        <translation>Beim Start</translation>
    </message>
    <message>
        <source>What happens when you log in and when TAVRIN starts.</source>
        <translation>Was bei der Anmeldung und beim Start von TAVRIN geschieht.</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>&amp;Verify contacts</source>
        <translation>Kontakte &amp;prüfen</translation>
    </message>
    <message>
        <source>Once a contact&apos;s key is pinned, hellos and goodbyes from its address count only when signed with that key.</source>
        <translation>Sobald der Schlüssel eines Kontakts gebunden ist, zählen Hallo und Tschüss von seiner Adresse nur, wenn sie mit diesem Schlüssel signiert sind.</translation>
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
    <name>TrayIcon</name>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <comment>names in the tray tip</comment>
        <translation>
            <numerusform>%1 und noch %n</numerusform>
            <numerusform>%1 und noch %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n present: %1</source>
        <comment>tray tip</comment>
        <translation>
            <numerusform>%n anwesend: %1</numerusform>
            <numerusform>%n anwesend: %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>UdpEndpoint</name>
    <message>
        <source>UDP port %1 cannot be opened: %2</source>
        <translation>Der UDP-Port %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>another program took the port while it was being opened</source>
        <translation>ein anderes Programm hat den Port belegt, während er geöffnet wurde</translation>
    </message>
</context>
<context>
    <name>Verification</name>
    <message>
        <source>%1

Hellos and goodbyes go out without a signature until this is mended; contacts who verify this copy do not count them.</source>
        <translation>%1

Hallo und Tschüss gehen ohne Signatur hinaus, bis das behoben ist; Kontakte, die diese Kopie prüfen, zählen sie nicht.</translation>
    </message>
    <message>
        <source>A hello or goodbye from %1 (%2) was signed with a new key, fingerprint %3, not with the key pinned to that address. It was not counted, and none will be until you accept the new key.

If %1 has set up a new computer, ask for their fingerprint (their People window shows it), compare it, and choose &quot;Accept New Key&quot; in the People window. Otherwise someone else may be sending in %1&apos;s name.</source>
        <translation>Ein Hallo oder Tschüss von %1 (%2) war mit einem neuen Schlüssel signiert, Fingerabdruck %3, nicht mit dem an diese Adresse gebundenen. Es wurde nicht gezählt, und keines wird gezählt, bis Sie den neuen Schlüssel annehmen.

Wenn %1 einen neuen Computer eingerichtet hat, fragen Sie nach dem Fingerabdruck (ihr Fenster Personen zeigt ihn), vergleichen Sie ihn und wählen Sie „Neuen Schlüssel annehmen“ im Fenster Personen. Andernfalls sendet vielleicht jemand anderes in %1s Namen.</translation>
    </message>
</context>
</TS>
