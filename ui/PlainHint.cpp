/*
 * Escapes a hint's markup characters, turns each line break into an HTML break and wraps the text
 * in a paragraph that keeps its blanks.
 */
#include "ui/PlainHint.h"

namespace brevinor::ui {

QString PlainHint(const QString& text) {
    // An empty text stays empty, so the control still shows no hint.
    if (text.isEmpty()) return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

}  // namespace brevinor::ui
