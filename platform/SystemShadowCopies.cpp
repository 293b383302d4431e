// Which of the system's shadow copy devices belong to a volume, in what order and under
// which numbers; the devices themselves come from a ShadowDeviceSource.
#include "platform/SystemShadowCopies.h"

#include <algorithm>
#include <chrono>
#include <cctype>

#include "common/FileTimeEpoch.h"

namespace brevinor {
namespace {

bool SameVolumeId(std::string_view a, std::string_view b) {
    // Volume GUID paths differ in case between the calls that give them.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// "{600F0B69-5BDF-11E3-9D6C-005056C00008}" as libvshadow's stores are named:
// "600f0b69-5bdf-11e3-9d6c-005056c00008".
std::string IdentifierText(std::string_view id) {
    if (id.size() >= 2 && id.front() == '{' && id.back() == '}') id = id.substr(1, id.size() - 2);
    std::string text(id);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class SystemCopies final : public ShadowCopies {
public:
    SystemCopies(std::shared_ptr<ShadowDeviceSource> source, std::vector<ShadowDevice> devices)
        : source_(std::move(source)), devices_(std::move(devices)) {
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            ShadowCopy copy;
            copy.number = static_cast<unsigned>(i + 1);
            copy.creationTime = devices_[i].creationTime;
            copy.identifier = IdentifierText(devices_[i].identifier);
            // The size is the device's; one that does not open is listed with none and
            // says why when it is read.
            Result<std::unique_ptr<VolumeReader>> reader = source_->Open(devices_[i].device);
            if (reader) copy.volumeSize = (*reader)->Size();
            list_.push_back(std::move(copy));
        }
    }

    const std::vector<ShadowCopy>& List() const override { return list_; }

    Result<std::unique_ptr<VolumeReader>> Open(unsigned number) override {
        if (number == 0 || number > list_.size()) return Error::Plain(NoSuchSnapshotText(number, list_.size()));
        const std::string& device = devices_[number - 1].device;
        Result<std::unique_ptr<VolumeReader>> reader = source_->Open(device);
        if (!reader) {
            return Error::Plain("cannot open shadow copy " + std::to_string(number) + " (" + device +
                                "): " + reader.error().Message());
        }
        return reader;
    }

private:
    std::shared_ptr<ShadowDeviceSource> source_;
    std::vector<ShadowDevice> devices_;
    std::vector<ShadowCopy> list_;
};

// The digits of text[at, at + count), or nothing when one is not a digit.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

Result<std::shared_ptr<ShadowCopies>> SystemShadowCopies(const std::string& volumeId,
                                                         std::shared_ptr<ShadowDeviceSource> source) {
    Result<std::vector<ShadowDevice>> all = source->List();
    if (!all) return Error::Plain("cannot list the system's shadow copies: " + all.error().Message());
    std::vector<ShadowDevice> mine;
    for (ShadowDevice& d : *all) {
        if (SameVolumeId(d.originalVolume, volumeId)) mine.push_back(std::move(d));
    }
    if (mine.empty()) return Error::Plain(kNoShadowCopiesText);
    // Oldest first, as the stores inside a volume are; the device name breaks a tie so
    // that the numbers stay the same from one listing to the next.
    std::sort(mine.begin(), mine.end(), [](const ShadowDevice& a, const ShadowDevice& b) {
        if (a.creationTime != b.creationTime) return a.creationTime < b.creationTime;
        if (a.device.size() != b.device.size()) return a.device.size() < b.device.size();
        return a.device < b.device;
    });
    return std::shared_ptr<ShadowCopies>(std::make_shared<SystemCopies>(std::move(source), std::move(mine)));
}

Result<std::shared_ptr<ShadowCopies>> OpenShadowCopiesOf(const std::string& driveText,
                                                         std::shared_ptr<VolumeReader> volume,
                                                         std::shared_ptr<ShadowDeviceSource> source) {
    if (source) {
        if (const std::optional<std::string> id = source->MountedVolumeId(driveText)) {
            return SystemShadowCopies(*id, std::move(source));
        }
    }
    return OpenShadowCopies(std::move(volume));
}

Result<std::shared_ptr<ShadowCopies>> OpenShadowCopiesOf(const std::string& driveText,
                                                         std::shared_ptr<VolumeReader> volume) {
    return OpenShadowCopiesOf(driveText, std::move(volume), SystemShadowDeviceSource());
}

std::optional<std::uint64_t> CimDateTimeToFileTime(std::string_view text) {
    // yyyymmddHHMMSS.mmmmmmsUUU
    if (text.size() != 25 || text[14] != '.' || (text[21] != '+' && text[21] != '-')) return std::nullopt;
    const std::optional<int> year = Digits(text, 0, 4), month = Digits(text, 4, 2), day = Digits(text, 6, 2),
                             hour = Digits(text, 8, 2), minute = Digits(text, 10, 2), second = Digits(text, 12, 2),
                             micro = Digits(text, 15, 6), offset = Digits(text, 22, 3);
    if (!year || !month || !day || !hour || !minute || !second || !micro || !offset) return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) return std::nullopt;
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    const std::int64_t offsetSeconds = (text[21] == '-' ? -1 : 1) * std::int64_t{*offset} * 60;
    // Local time minus its offset is UTC.
    const std::int64_t since1601 =
        days * 86400 + *hour * 3600 + *minute * 60 + *second - offsetSeconds + kSecondsFrom1601To1970;
    if (since1601 < 0) return std::nullopt;
    return static_cast<std::uint64_t>(since1601) * kTicksPerSecond + static_cast<std::uint64_t>(*micro) * 10;
}

}  // namespace brevinor
