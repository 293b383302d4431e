// The system's shadow copies of a mounted volume: which devices are the volume's, their
// order and numbers, and what is said when there are none or one cannot be read.
#include <gtest/gtest.h>

#include <map>

#include "platform/SystemShadowCopies.h"

namespace brevinor {
namespace {

constexpr const char* kVolumeC = "\\\\?\\Volume{aaaa}\\";
constexpr const char* kVolumeD = "\\\\?\\Volume{dddd}\\";

// A system with the devices given; each device reads as a volume of its size, and a
// device without a size does not open.
class FakeDevices final : public ShadowDeviceSource {
public:
    std::vector<ShadowDevice> devices;
    std::map<std::string, std::size_t> sizes;
    std::optional<std::string> listFailure;

    std::optional<std::string> MountedVolumeId(const std::string& driveText) override {
        if (driveText == "C:") return std::string("\\\\?\\VOLUME{AAAA}\\");
        if (driveText == "D:") return std::string(kVolumeD);
        return std::nullopt;
    }
    Result<std::vector<ShadowDevice>> List() override {
        if (listFailure) return Error::Plain(*listFailure);
        return devices;
    }
    Result<std::unique_ptr<VolumeReader>> Open(const std::string& device) override {
        const auto size = sizes.find(device);
        if (size == sizes.end()) return Error::Plain("Access is denied.");
        return std::unique_ptr<VolumeReader>(std::make_unique<MemoryVolume>(TDynamicCharArray(size->second)));
    }
};

std::string Device(int n) { return "\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy" + std::to_string(n); }

std::shared_ptr<FakeDevices> ThreeCopiesOfCOneOfD() {
    auto fake = std::make_shared<FakeDevices>();
    // Listed out of order, with D's copy between; copies 9 and 10 taken at the same time.
    fake->devices = {{Device(10), kVolumeC, 300, "{CCCC0000-0000-0000-0000-00000000000A}"},
                     {Device(4), kVolumeD, 50, "{DDDD}"},
                     {Device(2), kVolumeC, 100, "{AAAA}"},
                     {Device(9), kVolumeC, 300, "{BBBB}"}};
    fake->sizes = {{Device(10), 4096}, {Device(4), 512}, {Device(2), 1024}};
    return fake;
}

TEST(SystemShadowCopies, AreTheVolumesOwnOldestFirstNumberedFromOne) {
    const auto fake = ThreeCopiesOfCOneOfD();
    Result<std::shared_ptr<ShadowCopies>> copies = OpenShadowCopiesOf("C:", nullptr, fake);
    ASSERT_TRUE(copies) << copies.error().Message();
    const std::vector<ShadowCopy>& list = (*copies)->List();
    ASSERT_EQ(list.size(), 3u);
    struct Expected {
        std::uint64_t time, size;
        std::string identifier;
    };
    // Device 9 before 10 at the same time: by number, not as text; 9 does not open, so no size.
    const Expected expected[] = {{100, 1024, "aaaa"}, {300, 0, "bbbb"}, {300, 4096, "cccc0000-0000-0000-0000-00000000000a"}};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].number, i + 1);
        EXPECT_EQ(list[i].creationTime, expected[i].time) << i;
        EXPECT_EQ(list[i].volumeSize, expected[i].size) << i;
        EXPECT_EQ(list[i].identifier, expected[i].identifier) << i;
    }
    Result<std::unique_ptr<VolumeReader>> third = (*copies)->Open(3);
    ASSERT_TRUE(third);
    EXPECT_EQ((*third)->Size(), 4096u);
}

TEST(SystemShadowCopies, SayWhyACopyCannotBeRead) {
    Result<std::shared_ptr<ShadowCopies>> copies = OpenShadowCopiesOf("C:", nullptr, ThreeCopiesOfCOneOfD());
    ASSERT_TRUE(copies);
    EXPECT_EQ((*copies)->Open(2).error().Message(),
              "cannot open shadow copy 2 (\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy9): Access is denied.");
    EXPECT_EQ((*copies)->Open(4).error().Message(), NoSuchSnapshotText(4, 3));
    EXPECT_EQ((*copies)->Open(0).error().Message(), NoSuchSnapshotText(0, 3));
}

TEST(SystemShadowCopies, NoneOrAFailedListingIsSaid) {
    auto none = std::make_shared<FakeDevices>();  // a system without copies (Wine)
    EXPECT_EQ(OpenShadowCopiesOf("D:", nullptr, none).error().Message(), kNoShadowCopiesText);
    auto others = ThreeCopiesOfCOneOfD();
    others->devices.erase(others->devices.begin() + 1);  // only C's remain
    EXPECT_EQ(OpenShadowCopiesOf("D:", nullptr, others).error().Message(), kNoShadowCopiesText);
    auto failing = std::make_shared<FakeDevices>();
    failing->listFailure = "Access denied";
    EXPECT_EQ(OpenShadowCopiesOf("C:", nullptr, failing).error().Message(),
              "cannot list the system's shadow copies: Access denied");
}

TEST(SystemShadowCopies, AnythingButAMountedVolumeKeepsItsOwnStores) {
    // An image file is asked for the stores inside it, whatever the system keeps.
    auto volume = std::make_shared<MemoryVolume>(TDynamicCharArray(64 * 1024));
    const Result<std::shared_ptr<ShadowCopies>> inside = OpenShadowCopiesOf("disk.img", volume, ThreeCopiesOfCOneOfD());
    ASSERT_FALSE(inside);
    EXPECT_EQ(inside.error().Message(), OpenShadowCopies(volume).error().Message());
}

TEST(SystemShadowCopies, WmiTimesBecomeUtcTimeStamps) {
    // 2023-11-07 08:30:15 UTC is 133438194150000000 ticks since 1601.
    constexpr std::uint64_t kUtc = 133'438'194'150'000'000;
    struct Case {
        const char* text;
        std::optional<std::uint64_t> time;
    };
    const Case cases[] = {
        {"20231107083015.000000+000", kUtc},
        {"20231107093015.123456+060", kUtc + 1'234'560},  // an hour east of UTC
        {"20231107033015.000000-300", kUtc},
        {"16010101000000.000000+000", 0u},
        {"16010101000000.000000+001", std::nullopt},  // before 1601 in UTC
        {"20230229083015.000000+000", std::nullopt},  // no such day
        {"20231107243015.000000+000", std::nullopt},
        {"2023110708301.0000000+000", std::nullopt},
        {"20231107083015.000000*000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CimDateTimeToFileTime(c.text), c.time) << c.text;
}

}  // namespace
}  // namespace brevinor
