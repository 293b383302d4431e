/*
 * Reaches a volume's shadow copies and opens one snapshot as a volume of its own.
 * OfferSnapshotScan tries each step in turn and turns the first failure into the menu item's
 * reason. ShadowCopiesOf borrows a reader that the caller keeps open, while OpenSnapshotOf hands
 * its reader over to the copies. OpenSnapshot reads the chosen snapshot's boot sector to get its
 * geometry.
 */
#include "app/SnapshotRows.h"

#include <utility>

#include "app/WindowTexts.h"
#include "platform/SystemShadowCopies.h"
#include "platform/VolumeSelection.h"
#include "volume/FileTime.h"
#include "volume/VolumeOpening.h"

namespace brevinor::app {

SnapshotScanOffer OfferSnapshotScan(const std::string& driveText) {
    SnapshotScanOffer offer;
    const std::string item(kSnapshotScanMenuItem);
    if (driveText.empty()) {
        offer.itemText = item + ": no drive is selected";
        return offer;
    }
    // Only the catalog at the volume's start is read: quick enough for a right-click.
    VolumeSource source = OpenVolumeSource(driveText);
    if (!source.open.volume) {
        offer.itemText = item + ": the volume cannot be opened";
        return offer;
    }
    const Result<std::shared_ptr<ShadowCopies>> copies = ShadowCopiesOf(driveText, *source.open.volume);
    if (!copies) {
        offer.itemText = item + ": " + copies.error().Message();
        return offer;
    }
    const std::size_t count = (*copies)->List().size();
    offer.available = true;
    // The count is given its plural: "(1 shadow copy)", "(3 shadow copies)".
    offer.itemText = item + " (" + std::to_string(count) + (count == 1 ? " shadow copy)" : " shadow copies)");
    return offer;
}

std::string SnapshotSourceText(unsigned number, std::uint64_t creationTime) {
    return "snapshot " + std::to_string(number) + " (" + FormatDateTimeC(FileTimeToLocalDateTime(creationTime)) + ")";
}

Result<std::shared_ptr<ShadowCopies>> ShadowCopiesOf(const std::string& driveText, VolumeReader& volume) {
    // The deleter does nothing, so the copies never free volume; the caller must keep it alive for
    // as long as the result is used.
    return OpenShadowCopiesOf(driveText, std::shared_ptr<VolumeReader>(&volume, [](VolumeReader*) {}));
}

Result<OpenedSnapshot> OpenSnapshot(ShadowCopies& copies, unsigned number) {
    Result<std::unique_ptr<VolumeReader>> reader = copies.Open(number);
    if (!reader) return reader.error();
    OpenOutcome opened = ReadVolumeGeometry(std::move(reader).value(), "");
    if (!opened.opened) {
        // The failure's own message is used when there is one, else a fixed reason, both after
        // "snapshot {number}: ".
        return Error::Plain("snapshot " + std::to_string(number) + ": " +
                            (opened.failure ? opened.failure->message : std::string("its boot sector cannot be read")));
    }
    return OpenedSnapshot{std::move(opened.opened->volume), opened.opened->geometry};
}

Result<OpenedSnapshot> OpenSnapshotOf(const std::string& driveText, std::unique_ptr<VolumeReader> volume,
                                      unsigned number) {
    Result<std::shared_ptr<ShadowCopies>> copies =
        OpenShadowCopiesOf(driveText, std::shared_ptr<VolumeReader>(std::move(volume)));
    if (!copies) return Error::Plain("snapshots: " + copies.error().Message());
    return OpenSnapshot(**copies, number);
}

}  // namespace brevinor::app
