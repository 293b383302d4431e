#include "app/ConditionStyle.h"

#include "app/VisibleText.h"

namespace brevinor::app {

std::optional<LogColour> RowTextColour(const FileCondition& condition) {
    switch (condition.state) {
        case Condition::PartlyOverwritten:
        case Condition::Unread: return LogColour::Maroon;
        case Condition::Overwritten: return LogColour::Gray;
        case Condition::Intact:
        case Condition::Unknown: break;
    }
    return std::nullopt;
}

std::string FolderLine(const RowDetails& details) {
    std::string line = "Folder : " + details.folder;
    if (!details.folderComplete) line += " (not followed to the root)";
    return line;
}

std::string ConditionLine(const FileCondition& condition) { return "Condition : " + ConditionText(condition); }

std::string RowHintText(const RowDetails& details) {
    // The folder comes from the disk: it must not break the hint's two lines.
    return VisibleText(FolderLine(details)) + "\n" + ConditionLine(details.condition);
}

std::optional<std::string> RecoveredWarningText(std::string_view path, const RecoveredWrite& write,
                                                const FileCondition& condition) {
    const std::string shortcoming = ConditionShortcoming(condition);
    if (write.Complete() && shortcoming.empty()) return std::nullopt;
    // Missing bytes are said first (the writer's own text); the condition follows.
    std::string text = write.Complete()
                           ? "The file has been saved, but it may not hold its own data :\r\n" + std::string(path)
                           : RecoveredIncompleteText(path, write);
    if (!shortcoming.empty()) text += "\r\n" + shortcoming + ".";
    return text;
}

}  // namespace brevinor::app
