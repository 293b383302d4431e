/*
 * Turns a file's details into the dialog's label texts, and provides the extension rule and the
 * fallback type name. Only the name and folder pass through VisibleText here; the condition and
 * source lines are used as the caller built them.
 */
#include "app/FileDetailsText.h"

#include "app/VisibleText.h"
#include "common/TextFormat.h"

namespace brevinor::app {

FileDetailsLines DetailsLines(const FileDetails& details) {
    FileDetailsLines lines;
    lines.name = VisibleText(details.name);
    lines.size = std::to_string(details.size) + " Bytes";
    lines.created = "Creation : " + FormatDateTimeC(details.created);
    lines.changed = "Last Change : " + FormatDateTimeC(details.changed);
    // The caption is followed by the location as FormatLocation writes it.
    lines.location = std::string(kRecordLocationCaption) + " " + FormatLocation(details.location);
    lines.folder = VisibleText(details.folderLine);
    lines.condition = details.conditionLine;
    lines.source = details.sourceLines;
    return lines;
}

std::string ExtensionOf(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return {};
    const std::string_view tail = fileName.substr(dot);
    // A "\" or ":" after the last dot means that dot belongs to a folder or stream part. Example:
    // "a.b\c" and "a.txt:s" give empty, while "report.pdf" gives ".pdf".
    if (tail.find_first_of("\\:") != std::string_view::npos) return {};
    return std::string(tail);
}

std::string UnknownTypeName(std::string_view upperCaseExtension) {
    if (!upperCaseExtension.empty() && upperCaseExtension.front() == '.') upperCaseExtension.remove_prefix(1);
    // Example: ".PDF" or "PDF" gives "PDF File", while "." or an empty string gives "File".
    return upperCaseExtension.empty() ? std::string("File") : std::string(upperCaseExtension) + " File";
}

}  // namespace brevinor::app
