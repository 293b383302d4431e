// A deep scan's state as text: what a scan skipped over bad areas and the map file it read
// through come back whole from the text, and a line that does not parse is named.
#include <gtest/gtest.h>

#include <string>

#include "scan/DeepScanState.h"

namespace brevinor {
namespace {

// Every field is set, with two skipped areas and two taken entries, so that a round trip can show
// which of them come back from the text.
DeepScanState SomeState() {
    DeepScanState s;
    s.programVersion = "1.2.3";
    s.volumeSerial = 0x1A2B3C4D;
    s.volumeBytes = 8 << 20;
    s.clusterSize = 4096;
    s.mftRecords = 128;
    s.mapFingerprint = 0xFEDCBA9876543210ull;
    s.requestClusters = 16;
    s.nextCluster = 40;
    s.bytesRead = 1 << 20;
    s.unreadableBytes = 4096;
    // Each skipped area is {offset, length}: 3 << 20 is 3145728, which gives the "S 3145728 65536"
    // line that BadLinesAreNamed edits.
    s.skipped = {{3 << 20, 65536}, {5 << 20, 512}};
    s.taken = {{'F', 81920}, {'I', 90112}};
    return s;
}

TEST(DeepScanState, SkippedAreasAndTheMapComeBackFromTheText) {
    const DeepScanState s = SomeState();
    // The name passed in, "scan.state", is the prefix of every parse error message.
    const Result<DeepScanState> back = ParseDeepScanState(DeepScanStateText(s), "scan.state");
    ASSERT_TRUE(back) << back.error().Message();
    EXPECT_EQ(back->skipped, s.skipped);
    EXPECT_EQ(back->mapFingerprint, s.mapFingerprint);
    EXPECT_EQ(back->taken, s.taken);
    EXPECT_EQ(back->nextCluster, s.nextCluster);

    DeepScanState noMap = s;
    // A fingerprint of 0 means no map: it is written as "map none" and read back as 0.
    noMap.mapFingerprint = 0;
    const std::string text = DeepScanStateText(noMap);
    EXPECT_NE(text.find("\nmap none\n"), std::string::npos);
    EXPECT_EQ(ParseDeepScanState(text, "scan.state")->mapFingerprint, 0u);
}

TEST(DeepScanState, BadLinesAreNamed) {
    const std::string text = DeepScanStateText(SomeState());
    const auto broken = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        // Only the first match is replaced, and each edit needs its `from` text to be present in
        // the written state.
        changed.replace(changed.find(from), from.size(), to);
        const Result<DeepScanState> parsed = ParseDeepScanState(changed, "scan.state");
        return parsed ? std::string("parsed") : parsed.error().Message();
    };
    // The length may be missing, zero, or paired with an offset of 2^64 - 1, whose end would pass
    // 2^64; each is rejected at the same line.
    EXPECT_EQ(broken("S 3145728 65536", "S 3145728"), "scan.state: line 8: expected \"S OFFSET LENGTH\"");
    EXPECT_EQ(broken("S 3145728 65536", "S 3145728 0"), "scan.state: line 8: expected \"S OFFSET LENGTH\"");
    EXPECT_EQ(broken("S 3145728 65536", "S 18446744073709551615 2"), "scan.state: line 8: expected \"S OFFSET LENGTH\"");
    // A "map 0" line is refused, since no map is written only as "none".
    EXPECT_EQ(broken("map FEDCBA9876543210", "map 0"), "scan.state: line 4: the map line does not parse");
    // A different header version is refused for the whole file, with no line number given.
    EXPECT_EQ(broken("brevinor deep scan state 2", "brevinor deep scan state 1"),
              "scan.state: not a deep scan state written by this version of brevinor-cli");
}

}  // namespace
}  // namespace brevinor
