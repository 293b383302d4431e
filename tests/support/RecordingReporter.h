// A Reporter that records everything, so tests can assert every line and box exactly.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/WindowReporter.h"

namespace brevinor::test {

struct LoggedLine {
    std::string message;
    LogColour colour;
    friend bool operator==(const LoggedLine&, const LoggedLine&) = default;
};

struct ShownBox {
    BoxKind kind;
    std::string caption;
    std::string text;
    friend bool operator==(const ShownBox&, const ShownBox&) = default;
};

class RecordingReporter : public WindowReporter {
public:
    void Log(std::string_view message, LogColour colour) override { lines.push_back({std::string(message), colour}); }
    void ShowBox(BoxKind kind, std::string_view caption, std::string_view text) override {
        boxes.push_back({kind, std::string(caption), std::string(text)});
    }
    void SetDriveLabel(DriveLabel label, std::string_view text) override { labels[label] = std::string(text); }
    void SetStatus(std::string_view text) override { statuses.emplace_back(text); }
    void Pump() override { ++pumps; }
    bool DebugMode() const override { return debugMode; }
    std::size_t WriteDump(std::string_view fileName, ByteView bytes) override {
        dumps[std::string(fileName)] = TDynamicCharArray(bytes.begin(), bytes.end());
        return bytes.size();
    }

    // The messages alone, in order.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back(l.message);
        return out;
    }

    std::vector<LoggedLine> lines;
    std::vector<ShownBox> boxes;
    std::map<DriveLabel, std::string> labels;
    std::vector<std::string> statuses;
    std::map<std::string, TDynamicCharArray> dumps;
    int pumps = 0;
    bool debugMode = false;
};

}  // namespace brevinor::test
