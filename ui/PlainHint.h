// Hints (tool tips) that show their text as it is. Qt shows a tool tip that looks like
// markup as rich text, and names and labels read from a disk may look like anything, so
// such a text is escaped and wrapped so that its blanks and line breaks stay as they are.
#pragma once

#include <QString>

namespace brevinor::ui {

QString PlainHint(const QString& text);

}  // namespace brevinor::ui
