// The hand-over between a scan on a worker thread and the window's thread: events in the
// order they happened, rows in batches, one wake until the next take, boxes that wait for
// their answer, and a stop that ends the scan at its next repaint point or box.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/ScanHandOver.h"
#include "tests/support/Reported.h"
#include "scan/MftScanner.h"
#include "tests/support/Fixtures.h"
#include "volume/VolumeOpening.h"

namespace brevinor::app {
namespace {

using Kind = ScanEvent::Kind;

std::vector<Kind> Kinds(const std::vector<ScanEvent>& events) {
    std::vector<Kind> kinds;
    for (const ScanEvent& e : events) kinds.push_back(e.kind);
    return kinds;
}

FoundFile Row(const std::string& name, const std::string& folder = "\\") {
    FoundFile file;
    file.name = name;
    file.folder = folder;
    return file;
}

TEST(ScanHandOver, EventsInOrderRowsInBatchesOneWake) {
    int wakes = 0;
    ScanHandOver handOver(false, [&] { ++wakes; }, nullptr);
    handOver.Log("one", LogColour::Green);
    handOver.SetStatus("status");
    handOver.AddRow(Row("a", "\\Docs"));
    handOver.AddRow(Row("b"));
    handOver.Pump();  // hands the rows over before itself
    EXPECT_EQ(wakes, 1);
    std::vector<ScanEvent> events = handOver.Take();
    EXPECT_EQ(Kinds(events), (std::vector<Kind>{Kind::Log, Kind::Status, Kind::Rows, Kind::Pump}));
    EXPECT_EQ(events[0].text, "one");
    ASSERT_EQ(events[2].files.size(), 2u);
    EXPECT_EQ(events[2].files[1].name, "b");
    EXPECT_EQ(events[2].files[0].folder, "\\Docs");

    // A full batch goes over at once; Finish hands over the rest and wakes again.
    for (std::size_t i = 0; i < ScanHandOver::kRowBatch + 3; ++i) handOver.AddRow(Row("r"));
    EXPECT_EQ(wakes, 2);
    EXPECT_FALSE(handOver.Finished());
    handOver.Finish();
    EXPECT_TRUE(handOver.Finished());
    events = handOver.Take();
    ASSERT_EQ(Kinds(events), (std::vector<Kind>{Kind::Rows, Kind::Rows}));
    EXPECT_EQ(events[0].files.size(), ScanHandOver::kRowBatch);
    EXPECT_EQ(events[1].files.size(), 3u);
}

TEST(ScanHandOver, ABoxWaitsForItsAnswerOrTheStop) {
    ScanHandOver handOver(false, nullptr, nullptr);
    const auto waitForBox = [&] {
        for (;;) {
            for (const ScanEvent& e : handOver.Take()) {
                if (e.kind == Kind::Box) return e;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    bool returned = false;
    std::thread answered([&] {
        handOver.ShowBox(BoxKind::Warning, "Warning", "first");
        returned = true;
    });
    EXPECT_EQ(waitForBox().text, "first");
    handOver.BoxAnswered();
    answered.join();
    EXPECT_TRUE(returned);

    // A stop lets a waiting box return, unanswered, and the stop token says so.
    const std::stop_token token = handOver.StopToken();
    std::thread waiting([&] { handOver.ShowBox(BoxKind::Error, "Error", "second"); });
    EXPECT_EQ(waitForBox().text, "second");
    EXPECT_FALSE(token.stop_requested());
    handOver.RequestStop();
    waiting.join();
    EXPECT_TRUE(token.stop_requested());
    // After the stop a box does not wait at all.
    handOver.ShowBox(BoxKind::Error, "Error", "third");
}

// A scan of a real image through the hand-over on a worker thread lists what a direct
// scan lists; one stopped at its first repaint point says so in its outcome.
TEST(ScanHandOver, ScanOnAWorkerThread) {
    const std::string image = test::FixtureImage("paths");
    NullWindowReporter quiet;
    std::vector<std::string> direct;
    {
        OpenOutcome opened = app::OpenAndReport(image, quiet);
        ASSERT_TRUE(opened.opened);
        ScanCallbacks callbacks;
        callbacks.onFound = [&](const FoundFile& f) { direct.push_back(f.name); };
        ASSERT_TRUE(ScanOpenedVolume(*opened.opened, quiet, ScanOptions{}, callbacks));
    }
    ASSERT_FALSE(direct.empty());

    for (const bool stopAtOnce : {false, true}) {
        OpenOutcome opened = app::OpenAndReport(image, quiet);
        ASSERT_TRUE(opened.opened);
        ScanHandOver* self = nullptr;
        ScanHandOver handOver(false, [&] { if (stopAtOnce) self->RequestStop(); }, nullptr);
        self = &handOver;
        bool stopped = false;
        std::thread worker([&] {
            ScanCallbacks callbacks;
            callbacks.onFound = [&](const FoundFile& f) { handOver.AddRow(f); };
            callbacks.stop = handOver.StopToken();
            const Result<ScanOutcome> outcome = ScanOpenedVolume(*opened.opened, handOver, ScanOptions{}, callbacks);
            stopped = outcome && outcome->stopped;
            handOver.Finish();
        });
        worker.join();
        std::vector<std::string> handedOver;
        for (const ScanEvent& e : handOver.Take()) {
            for (const FoundFile& file : e.files) handedOver.push_back(file.name);
        }
        EXPECT_EQ(stopped, stopAtOnce);
        if (stopAtOnce) {
            EXPECT_LT(handedOver.size(), direct.size());
        } else {
            EXPECT_EQ(handedOver, direct);
        }
    }
}

}  // namespace
}  // namespace brevinor::app
