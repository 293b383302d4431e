// A boot sector that cannot be read is a read error with the system's reason, not "not NTFS".
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/FaultyVolume.h"
#include "tests/support/Reported.h"
#include "tests/support/RecordingReporter.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

// A volume that says it is large but whose reads stop short without a reason.
class ShortReads final : public VolumeReader {
public:
    // Fills at most 100 bytes with 0x55 and reports no error. A 512-byte boot sector read
    // therefore stops short without a system reason.
    std::size_t ReadAt(std::uint64_t, MutableByteView buffer) override {
        const std::size_t count = std::min<std::size_t>(buffer.size(), 100);
        std::fill_n(buffer.begin(), count, std::uint8_t{0x55});
        return count;
    }
    // Size is 1 MiB, so the short read is not explained by the volume ending.
    std::uint64_t Size() const override { return 1 << 20; }
};

// The two FaultyVolume cases fail at byte 0 and at byte 100 and carry the system's text.
// ShortReads has no system text, so its reason is worded from the counts.
TEST(VolumeOpening, AnUnreadableBootSectorIsAReadError) {
    struct Case {
        std::string name;
        std::unique_ptr<VolumeReader> volume;
        std::string reason;
    };
    std::vector<Case> cases;
    cases.push_back({"first sector bad", std::make_unique<test::FaultyVolume>(test::PatternBytes(8192),
                                                                                std::vector<ByteRange>{{0, 512}}),
                     "Input/output error"});
    cases.push_back({"stops part way", std::make_unique<test::FaultyVolume>(test::PatternBytes(8192),
                                                                              std::vector<ByteRange>{{100, 1}}),
                     "Input/output error"});
    cases.push_back({"short without a reason", std::make_unique<ShortReads>(), "only 100 of 512 bytes could be read"});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingReporter r;
        // ReadAndReportGeometry takes ownership of the volume, which is why each case's pointer is
        // moved out.
        const OpenOutcome outcome = test::ReadAndReportGeometry(std::move(c.volume), "img", "LABEL", r);
        EXPECT_FALSE(outcome.opened);
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(outcome.failure->kind, OpenFailure::Kind::CannotRead);
        // One reason reaches three places: the failure message, the last red log line, and the
        // error box, where the lines are joined with \r\n.
        const std::string line = "Unable to read the boot sector of the selected drive : " + c.reason;
        EXPECT_EQ(outcome.failure->message, line);
        EXPECT_EQ(r.lines.back(), (test::LoggedLine{line, LogColour::Red}));
        EXPECT_EQ(r.boxes, (std::vector<test::ShownBox>{
                               {BoxKind::Error, "Error",
                                "Unable to read the boot sector of the selected drive.\r\n" + c.reason +
                                    "\r\nUnable to continue."}}));
        EXPECT_TRUE(r.labels.empty());  // nothing shown from bytes that were not read
    }
}

}  // namespace
}  // namespace brevinor
