// A received name made safe to show as one line of plain text, the same on every surface that shows it.
#include "core/net/safename.h"

#include <QChar>

#include <algorithm>

namespace {

bool isBidiControl(char32_t c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

// The visible stand-in for a character that would otherwise be invisible, break the line or reorder text; 0
// for a character drawn as it is.
char32_t standIn(char32_t c)
{
    if (c < 0x20)
        return 0x2400 + c; // the Control Pictures block: NUL as ␀, CR as ␍, LF as ␊ …
    if (c == 0x7f)
        return 0x2421; // ␡
    if (c == 0x2028)
        return 0x2424; // ␤
    if (c == 0x2029)
        return 0x00b6; // ¶
    const QChar::Category category = QChar::category(c);
    // Joiners stay: scripts and emoji sequences need them.
    if (isBidiControl(c) || category == QChar::Other_Control ||
        (category == QChar::Other_Format && c != 0x200c && c != 0x200d) ||
        category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned)
        return 0xfffd;
    return 0;
}

} // namespace

QString safeLine(QStringView name, int maxLength)
{
    QString text;
    text.reserve(std::min<qsizetype>(name.size(), maxLength) + 3);
    text += QChar(0x2068); // first strong isolate: the name keeps its own direction and leaves others alone
    qsizetype i = 0;
    while (i < name.size()) {
        char32_t c = name.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            width = 2;
        }
        if (i + width > maxLength) {
            text += QChar(0x2026); // …
            break;
        }
        const char32_t shown = standIn(c);
        if (shown)
            text += QChar(char16_t(shown));
        else
            text += name.mid(i, width);
        i += width;
    }
    text += QChar(0x2069); // pop directional isolate
    return text;
}

QString plainLine(QStringView name, int maxLength)
{
    const QString shown = safeLine(name, maxLength);
    return shown.mid(1, shown.size() - 2);
}
