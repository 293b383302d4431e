// The window's side of the volume's shadow copies: whether the Scan button's menu can
// offer a scan of the snapshots, the words a snapshot row's source is given, and a
// snapshot opened as a volume of its own, from which its rows are recovered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/Error.h"
#include "platform/Volume.h"
#include "platform/VshadowVolume.h"
#include "volume/BootSector.h"

namespace brevinor::app {

// The Scan button's menu item for a scan of the snapshots too: offered when the volume
// has shadow copies this build can read ("Scan the Snapshots Too (3 shadow copies)");
// otherwise shown disabled with the reason ("Scan the Snapshots Too: this volume has no
// shadow copies").
struct SnapshotScanOffer {
    bool available = false;
    std::string itemText;
};
SnapshotScanOffer OfferSnapshotScan(const std::string& driveText);

// "snapshot 2 (05/07/24 10:00:00)": the shadow copy a row comes from and when it was taken
// (local time, as the grid's dates), as the command line's scan names the source.
std::string SnapshotSourceText(unsigned number, std::uint64_t creationTime);

// Snapshot number of copies, opened and its boot sector read as a volume's.
struct OpenedSnapshot {
    std::unique_ptr<VolumeReader> volume;  // keeps copies (and the volume under it) alive
    VolumeGeometry geometry;
};
Result<OpenedSnapshot> OpenSnapshot(ShadowCopies& copies, unsigned number);

// Snapshot number of the volume, which the snapshot's reader then keeps open.
Result<OpenedSnapshot> OpenSnapshotOf(const std::string& driveText, std::unique_ptr<VolumeReader> volume,
                                      unsigned number);

// The shadow copies of the volume driveText names (the system's own for a mounted Windows
// volume, the stores inside it otherwise), read through volume while the caller keeps it open.
Result<std::shared_ptr<ShadowCopies>> ShadowCopiesOf(const std::string& driveText, VolumeReader& volume);

}  // namespace brevinor::app
