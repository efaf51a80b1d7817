// The text shown in the Help window.
#include "ui/windows/helptext.h"

#include <QCoreApplication>
#include <QStringList>

// Builds the help from ten paragraphs. Each is translated under the one context "HelpText", so
// they sit together for translators. HelpWindow turns each CR LF back into a single LF before it
// shows the text.
QString helpText()
{
    // The ping example keeps its lines inside one paragraph by joining them with U+2028, the
    // Unicode line separator, not with a newline. So splitting the whole text on CR LF still
    // yields ten paragraphs. The address in the example is from the range set aside for
    // documentation.
    const QStringList paragraphs = {
        QCoreApplication::translate(
            "HelpText", "Welcome to TAVRIN! TAVRIN is a little applet that tells you when your friends and "
                        "family are connected to the Internet or to your network, and tells them when you "
                        "are. To use it you need to know your own IP address and the IP addresses of the "
                        "people you want to notify, and they need to know yours."),
        QCoreApplication::translate(
            "HelpText", "How do I find out my IP Address you ask?  Your computer comes with a small program "
                        "called PING. PING sends a few test messages to a computer and shows its address "
                        "while it does so, which makes it a handy way to learn your own address."),
        QCoreApplication::translate(
            "HelpText", "How do I use PING you ask?  First you need the name of your computer, because PING "
                        "wants to know which computer to talk to."),
        QCoreApplication::translate(
            "HelpText",
            "How do I find out the name of my computer you ask?  Open your desktop's Settings, go "
            "to About (on some desktops it is System or Details) and look for the Device Name or "
            "Computer Name. A terminal will tell you too: type hostname and press Enter."),
        QCoreApplication::translate(
            "HelpText",
            "Now connect to the Internet as usual and open a Terminal from the applications menu. "
            "Type ping -c 4, a space and the name of your computer, and press Enter. For a "
            "computer called kitchenpc you will see something like this:\u2028"
            "64 bytes from kitchenpc (192.0.2.10): icmp_seq=1 ttl=64 time=0.04 ms\u2028"
            "64 bytes from kitchenpc (192.0.2.10): icmp_seq=2 ttl=64 time=0.05 ms\u2028"
            "64 bytes from kitchenpc (192.0.2.10): icmp_seq=3 ttl=64 time=0.05 ms\u2028"
            "64 bytes from kitchenpc (192.0.2.10): icmp_seq=4 ttl=64 time=0.04 ms\u2028"
            "The number in brackets, here 192.0.2.10, is your IP address. Give it to your "
            "friends so that they can add you to their list. If it starts with 127, PING only "
            "reached your computer from inside: type hostname -I instead."),
        QCoreApplication::translate(
            "HelpText",
            "How do I add people to MY list you ask ?  Open Notify List and choose Add Delete form List. "
            "Press ADD, type any name you like for the person, then click in the IP ADDRESS box next to it "
            "and type that person's IP address. Press DONE when you have finished."),
        QCoreApplication::translate(
            "HelpText", "To notify the people on your list that you are here, press SAY HELLO. Pressing OK "
                        "puts TAVRIN into the system tray, where it waits as a little phone at the lower "
                        "right of your screen (or wherever your desktop keeps it). Double-click the phone to "
                        "bring TAVRIN back, for instance to SAY HELLO again."),
        QCoreApplication::translate(
            "HelpText",
            "Under OPTIONS you will find ALERT ME. When it is ticked, TAVRIN pops up by itself as "
            "soon as someone says hello to you."),
        QCoreApplication::translate(
            "HelpText",
            "Questions or comments? We would love to hear from you: send an e-mail to tavrin@example.org."),
        QCoreApplication::translate("HelpText",
                                    "And remember..... This is VERSION 1.... it ain't perfect......"),
    };
    // CR LF goes only between paragraphs, never after the last one: ten paragraphs give nine
    // separators. Changing the separator here means changing the replace() in HelpWindow too.
    return paragraphs.join(QStringLiteral("\r\n"));
}
