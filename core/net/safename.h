// A received name made safe to show as one line of plain text, the same on every surface that shows it.
#pragma once

#include <QString>
#include <QStringView>

// Control characters, line breaks and invisible format characters become visible symbols, the name is
// isolated from its neighbours' writing direction, and it is cut after maxLength UTF-16 units with an
// ellipsis. Reads no more of the name than it shows, so a very long name costs no more than a short one.
QString safeLine(QStringView name, int maxLength);
// The same line without the direction isolates around it, for a log or a screen reader, which would spell
// them out.
QString plainLine(QStringView name, int maxLength);
