#!/usr/bin/env python3
"""Writes Volume Shadow Copy stores into an NTFS image, so that each store reads back as
a saved copy of the volume taken earlier (tools/make-vss-fixture.sh makes the volume and
those copies).

    make-vss-fixture.py IMAGE PLAN

PLAN is a tab-separated file, one line per item:
    volume   GUID
    catalog  RECORD  RUNS
    store    GUID    RECORD  RUNS  CREATED  COPY      (oldest store first)
RECORD is the MFT record of the file that holds the item (its file reference goes into
the catalog), RUNS its clusters as "lcn+count,lcn+count,...", CREATED the snapshot's
creation time in seconds since 1970 (UTC) and COPY the image of the volume as it was then.

The layout follows the format as libyal documents it: the volume header at 0x1e00, one
catalog block with a pair of entries per store, and per store a header with its
information, a block list, a block range list and a bitmap, all in 16 KiB blocks, followed
by the old contents of every block that changed after the snapshot (copy-on-write: a store
holds what differs between its copy and the next newer copy, the newest store what differs
from the final volume). Equal old contents share one copy.

The shadow copy files' own blocks are zero in every copy. Each store's bitmap marks them
unused, and the newest store also holds a copy of zeros for each of them that is written,
because libvshadow fills zeros from the bitmap only when the newest store is read: reading
an older store goes through to the volume for them.
"""
import struct
import sys
import uuid

BLOCK = 0x4000
HEADER_OFFSET = 0x1E00
VSS_ID = uuid.UUID("3808876b-c176-4e48-b7ae-04046e6cc752").bytes_le
FILETIME_EPOCH_OFFSET = 11644473600
# Store information: type, provider and attribute flags as Windows 7 writes them for a
# restore point (persistent, client accessible, no auto release, differential, auto recover).
STORE_TYPE = 9
STORE_PROVIDER = 1
STORE_ATTRIBUTES = 0x00420009
CATALOG_ENTRY_FLAGS = 0x40
MACHINE = "brevinor"
DESCRIPTORS_PER_BLOCK = (BLOCK - 128) // 32
RANGES_PER_BLOCK = (BLOCK - 128) // 24

# Record types of the 128-byte header every block starts with.
REC_VOLUME, REC_CATALOG, REC_BLOCK_LIST, REC_STORE_HEADER, REC_RANGE_LIST, REC_BITMAP = 1, 2, 3, 4, 5, 6


def fail(message):
    sys.exit(f"make-vss-fixture: {message}")


def guid(text):
    return uuid.UUID(text).bytes_le


def derived_guid(text, what):
    """A fixed GUID of its own for each identifier a store needs beyond its name."""
    return uuid.uuid5(uuid.UUID(text), what).bytes_le


def block_header(record_type, relative, current, following=0, info_size=0):
    return (VSS_ID + struct.pack("<IIQQQQ", 1, record_type, relative, current, following, info_size)
            + bytes(72))


def parse_runs(text, cluster):
    """The file's clusters as byte ranges (start, length) on the volume, in file order."""
    runs = []
    for item in text.split(","):
        lcn, count = (int(v) for v in item.split("+"))
        runs.append((lcn * cluster, count * cluster))
    return runs


def whole_blocks(runs):
    """Volume offsets of the 16 KiB-aligned blocks lying wholly inside the file, in file order."""
    blocks = []
    for start, length in runs:
        first = -(-start // BLOCK) * BLOCK
        blocks.extend(range(first, start + length - BLOCK + 1, BLOCK))
    return blocks


def extents(blocks):
    """Consecutive volume blocks joined: (volume offset, index of its first block, size)."""
    out = []
    for i, b in enumerate(blocks):
        if out and out[-1][0] + out[-1][2] == b:
            out[-1][2] += BLOCK
        else:
            out.append([b, i, BLOCK])
    return out


class Store:
    def __init__(self, number, fields, cluster):
        self.number = number
        self.guid, record, runs, created, self.copy = fields
        self.reference = int(record) | (1 << 48)    # sequence number 1: made once, never reused
        self.created = int(created)
        self.blocks = whole_blocks(parse_runs(runs, cluster))
        if not self.blocks:
            fail(f"store {number}'s file holds no whole 16 KiB block")

    def offset(self, index):
        return self.blocks[index]


def read_plan(path, cluster):
    volume, catalog, stores = None, None, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "volume":
                volume = fields[1]
            elif fields[0] == "catalog":
                catalog = whole_blocks(parse_runs(fields[2], cluster))
            elif fields[0] == "store":
                stores.append(Store(len(stores) + 1, fields[1:], cluster))
            elif fields[0]:
                fail(f"unknown plan line {fields[0]!r}")
    if not (volume and catalog and stores):
        fail("the plan needs a volume, a catalog and at least one store")
    return volume, catalog, stores


def volume_header(volume, catalog_offset):
    vid = guid(volume)
    return (VSS_ID + struct.pack("<IIQQQQQ", 1, REC_VOLUME, HEADER_OFFSET, HEADER_OFFSET, 0,
                                 catalog_offset, 0)
            + vid + vid + bytes(4)).ljust(512, b"\0")


def store_information(store, volume):
    machine = MACHINE.encode("utf-16-le")
    info = (derived_guid(volume, "store information")
            + derived_guid(store.guid, "shadow copy") + derived_guid(store.guid, "shadow copy set")
            + struct.pack("<IIII", STORE_TYPE, STORE_PROVIDER, STORE_ATTRIBUTES, 0)
            + struct.pack("<H", len(machine)) + machine + struct.pack("<H", len(machine)) + machine)
    return info


def chained_blocks(store, first_index, record_type, payloads):
    """A list of blocks (header + payload each) at consecutive blocks of the store."""
    out = {}
    for i, payload in enumerate(payloads):
        index = first_index + i
        following = store.offset(index + 1) if i + 1 < len(payloads) else 0
        header = block_header(record_type, index * BLOCK, store.offset(index), following)
        out[store.offset(index)] = (header + payload).ljust(BLOCK, b"\0")
    return out


def chunks(items, size):
    return [items[i:i + size] for i in range(0, len(items), size)] or [[]]


def unique_contents(changed):
    """The distinct old contents, in order of first use but zeros last: equal blocks share
    one copy, and a store's zero copy, if any, is its last block."""
    zero = bytes(BLOCK)
    seen = {}
    for _original, old in changed:
        if old != zero:
            seen.setdefault(old, len(seen))
    if any(old == zero for _original, old in changed):
        seen[zero] = len(seen)
    return seen


def blocks_needed(descriptors, contents):
    """Header, block list, range list and bitmap, then one block per distinct content."""
    return 1 + len(chunks(range(descriptors), DESCRIPTORS_PER_BLOCK)) + 1 + 1 + contents


def build_store(store, volume, volume_size, changed, unused):
    """Every block of the store: header, block list, range list, bitmap, then the data."""
    contents = unique_contents(changed)
    list_blocks = chunks(changed, DESCRIPTORS_PER_BLOCK)
    data_first = 1 + len(list_blocks) + 1 + 1
    needed = blocks_needed(len(changed), len(contents))
    if needed > len(store.blocks):
        fail(f"store {store.number} needs {needed} blocks of 16 KiB, its file holds {len(store.blocks)}:"
             " make the store files larger")
    out = {}
    info = store_information(store, volume)
    header = block_header(REC_STORE_HEADER, 0, store.offset(0), info_size=len(info))
    out[store.offset(0)] = (header + info).ljust(BLOCK, b"\0")

    list_index = 1
    payloads = []
    for group in list_blocks:
        payload = b""
        for original, old in group:
            data_index = data_first + contents[old]
            payload += struct.pack("<QQQII", original, data_index * BLOCK, store.offset(data_index), 0, 0)
        payloads.append(payload)
    out.update(chained_blocks(store, list_index, REC_BLOCK_LIST, payloads))

    range_index = list_index + len(list_blocks)
    ranges = extents(store.blocks)
    if len(ranges) > RANGES_PER_BLOCK:
        fail(f"store {store.number}'s file is in too many pieces")
    payload = b"".join(struct.pack("<QQQ", start, index * BLOCK, size) for start, index, size in ranges)
    out.update(chained_blocks(store, range_index, REC_RANGE_LIST, [payload]))

    bitmap_index = range_index + 1
    bits = bytearray(-(-volume_size // BLOCK // 8))
    for offset in unused:
        bits[offset // BLOCK // 8] |= 1 << (offset // BLOCK % 8)
    if len(bits) > BLOCK - 128:
        fail("the volume is too large for a single bitmap block")
    out.update(chained_blocks(store, bitmap_index, REC_BITMAP, [bytes(bits)]))

    for old, i in contents.items():
        out[store.offset(data_first + i)] = old
    store.list_offset = store.offset(list_index)
    store.range_offset = store.offset(range_index)
    store.bitmap_offset = store.offset(bitmap_index)
    store.size = len(store.blocks) * BLOCK
    return out


def newest_store_changes(newest, changed, written_elsewhere):
    """What the newest store must hold beyond the blocks the volume changed: the zeros that
    every block written into the shadow copy files (its own included) had at its snapshot."""
    zero = bytes(BLOCK)
    base = changed + [(o, zero) for o in sorted(written_elsewhere)]
    contents = len(unique_contents(base))
    own = 0
    while True:
        # Every block the store uses but its last one (the zero copy, left zero) is written.
        used = blocks_needed(len(base) + own, contents)
        if used - 1 == own:
            break
        own = used - 1
    return base + [(newest.offset(i), zero) for i in range(own)]


def catalog_block(offset, stores, volume_size):
    entries = b""
    for s in stores:
        filetime = (s.created + FILETIME_EPOCH_OFFSET) * 10_000_000
        entries += (struct.pack("<QQ", 2, volume_size) + guid(s.guid)
                    + struct.pack("<QQQ", s.number, CATALOG_ENTRY_FLAGS, filetime) + bytes(72))
        entries += (struct.pack("<QQ", 3, s.list_offset) + guid(s.guid)
                    + struct.pack("<QQQQQQQ", s.offset(0), s.range_offset, s.bitmap_offset,
                                  s.reference, s.size, 0, 0) + bytes(40))
    if 128 + len(entries) > BLOCK:
        fail("too many stores for one catalog block")
    return (block_header(REC_CATALOG, 0, offset) + entries).ljust(BLOCK, b"\0")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    image_path, plan_path = sys.argv[1:]
    with open(image_path, "rb") as f:
        final = bytearray(f.read())
    bytes_per_sector, sectors_per_cluster = struct.unpack_from("<HB", final, 0x0B)
    if final[3:11] != b"NTFS    ":
        fail(f"{image_path} is not an NTFS volume")
    cluster = bytes_per_sector * sectors_per_cluster
    volume, catalog, stores = read_plan(plan_path, cluster)
    size = len(final)
    if size % BLOCK:
        fail("the volume's size is not a multiple of 16 KiB")

    copies = []
    for s in stores:
        with open(s.copy, "rb") as f:
            copy = f.read()
        if len(copy) != size:
            fail(f"{s.copy} is not the volume's size")
        copies.append(copy)

    # Blocks the stores' own files hold: unused by every store, zero in every copy.
    unused = sorted(set(catalog).union(*(s.blocks for s in stores)))
    zero = bytes(BLOCK)
    for copy, s in zip(copies, stores):
        for offset in unused:
            if copy[offset:offset + BLOCK] != zero:
                fail(f"block at {offset:#x} is not zero in the copy of store {s.number}")

    final[HEADER_OFFSET:HEADER_OFFSET + 512] = volume_header(volume, catalog[0])
    unused_set = set(unused)
    newer = copies[1:] + [bytes(final)]
    writes = {}
    for s, copy, after in zip(stores, copies, newer):
        changed = [(o, copy[o:o + BLOCK]) for o in range(0, size, BLOCK)
                   if o not in unused_set and copy[o:o + BLOCK] != after[o:o + BLOCK]]
        if s is stores[-1]:
            elsewhere = [o for o, data in writes.items() if data != zero] + [catalog[0]]
            changed = newest_store_changes(s, changed, elsewhere)
        writes.update(build_store(s, volume, size, changed, unused))
        print(f"store {s.number}: {len(changed)} blocks changed after it", file=sys.stderr)
    writes[catalog[0]] = catalog_block(catalog[0], stores, size)
    for offset, data in writes.items():
        final[offset:offset + BLOCK] = data
    for offset in unused_set - set(o for o, _ in changed):
        if final[offset:offset + BLOCK] != zero:
            fail(f"block at {offset:#x} was written but the newest store has no copy of it")
    with open(image_path, "r+b") as f:
        f.write(final)


if __name__ == "__main__":
    main()
