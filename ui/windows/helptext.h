// The text shown in the Help window.
#pragma once

#include <QString>

// Ten paragraphs separated by CR LF; the example ping lines inside a paragraph are split by U+2028.
QString helpText();
