// Files compressed by Windows' overlay filter, on the `wof` fixture (tools/make-wof-fixture.sh:
// wimlib's compressors, ntfs-3g's reparse points): every file, live or deleted, of every
// algorithm comes back byte for byte, and the damaged ones name exactly the ranges lost.
// (What the command line says of them: tests/cli/wof_cli_test.cpp.)
#include <gtest/gtest.h>

#include "platform/OutputFile.h"
#include "recovery/Recovery.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecoveredBytes.h"
#include "tests/support/Reported.h"
#include "tests/support/WofFixture.h"
#include "volume/MftOwnRecord.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

using test::ReadWofFiles;
using test::WofFile;

std::string Ranges(const std::vector<ByteRange>& ranges) {
    std::string out;
    for (const ByteRange& r : ranges) out += (out.empty() ? "" : ",") + std::to_string(r.offset) + "+" + std::to_string(r.length);
    return out.empty() ? "-" : out;
}

TEST(WofRecovery, EveryFileComesBackOrNamesWhatIsLost) {
    const std::string image = test::FixtureImage("wof");
    if (!PathExists(image)) FAIL() << test::MissingFixture("wof");
    NullWindowReporter quiet;
    OpenOutcome outcome = app::OpenAndReport(image, quiet);
    ASSERT_TRUE(outcome.opened);
    OpenedVolume& opened = *outcome.opened;
    const auto mft = ReadMftOwnRecord(*opened.volume, opened.geometry);
    ASSERT_TRUE(mft);
    mft->ApplyTo(opened.geometry);

    const std::vector<WofFile> files = ReadWofFiles();
    ASSERT_GE(files.size(), 20u);
    for (const WofFile& f : files) {
        SCOPED_TRACE(f.name + (f.deleted ? " (deleted)" : " (live)"));
        const auto location = mft->map.RecordLocation(f.record, opened.geometry.BytesPerFileRecord);
        ASSERT_TRUE(location);
        RecoverOptions options;
        options.mftMap = &mft->map;
        options.carved = !f.deleted;  // a live record is read as one found outside the MFT's list
        const Result<RecoveredFile> file = RecoverRecord(*opened.volume, opened.geometry, *location, options);
        ASSERT_TRUE(file) << file.error().Message();
        EXPECT_EQ(file->Size(), f.size);
        EXPECT_EQ(file->stream.wof != nullptr, f.size != 0);
        StreamLosses losses;
        const TDynamicCharArray data = test::RecoveredBytes(*opened.volume, *file, &losses);
        ASSERT_EQ(data.size(), f.size);
        EXPECT_TRUE(losses.unreadable.empty());
        EXPECT_EQ(Ranges(losses.undecodable), f.lost) << losses.firstDecodeError;
        if (f.lost == "-") {
            EXPECT_EQ(test::Sha256Hex(data), f.sha256);
        } else {
            EXPECT_NE(losses.firstDecodeError.find("chunk"), std::string::npos) << losses.firstDecodeError;
        }
    }
}

}  // namespace
}  // namespace brevinor
