#!/usr/bin/env python3
"""Grows the MFT of an unmounted NTFS image to RECORDS records with copies of its own file
records, for benchmarks at millions of records without creating millions of files through
ntfs-3g (which takes hours).

The copies are the image's file records (not folders) from record 24 on, taken in turn;
each copy gets its new record number and, when its name is "file-NNNNNN.ext", the digits of
its new number, so names stay varied. The on-disk bytes are copied with their update
sequence intact (the rewritten bytes lie clear of the sector ends). $MFT's $DATA gets one
more run (or several) in free clusters (or only larger sizes when its allocation already covers the
records); $MFT's $BITMAP is grown (moved to free clusters when its allocation is too
small) and marks each copy of an in-use record in use; $Bitmap marks the new clusters in
use and the bitmap's old clusters free; record 0 is written to $MFT and $MFTMirr.

Usage: bench/extend-mft.py IMAGE RECORDS
"""
import struct
import sys

SECTOR = 512  # the update sequence's stride


def u16(b, o): return struct.unpack_from("<H", b, o)[0]
def u32(b, o): return struct.unpack_from("<I", b, o)[0]
def u64(b, o): return struct.unpack_from("<Q", b, o)[0]


def unfix(rec):
    """The record with its update sequence undone (the sector ends restored)."""
    rec = bytearray(rec)
    usa, count = u16(rec, 4), u16(rec, 6)
    usn = rec[usa:usa + 2]
    for i in range(1, count):
        end = i * SECTOR - 2
        if rec[end:end + 2] != usn:
            raise SystemExit("record fails its update sequence check")
        rec[end:end + 2] = rec[usa + 2 * i:usa + 2 * i + 2]
    return rec


def fix(rec):
    """The record with its update sequence applied, ready to be written."""
    rec = bytearray(rec)
    usa, count = u16(rec, 4), u16(rec, 6)
    usn = rec[usa:usa + 2]
    for i in range(1, count):
        end = i * SECTOR - 2
        rec[usa + 2 * i:usa + 2 * i + 2] = rec[end:end + 2]
        rec[end:end + 2] = usn
    return rec


def attributes(rec):
    """(offset, bytes) of each attribute of a fixed-up record, in order."""
    out, pos = [], u16(rec, 0x14)
    while pos + 8 <= len(rec) and u32(rec, pos) != 0xFFFFFFFF:
        length = u32(rec, pos + 4)
        if length < 16 or pos + length > len(rec):
            raise SystemExit("damaged attribute in record")
        out.append((pos, bytes(rec[pos:pos + length])))
        pos += length
    return out


def find(attrs, type_code):
    for index, (_, a) in enumerate(attrs):
        if u32(a, 0) == type_code and a[9] == 0:
            return index
    raise SystemExit("attribute 0x%x not found" % type_code)


def decode_runs(a):
    """[(lcn, clusters)] of a non-resident attribute (sparse runs are refused)."""
    pos, lcn, runs = u16(a, 0x20), 0, []
    while a[pos] != 0:
        len_bytes, off_bytes = a[pos] & 0xF, a[pos] >> 4
        count = int.from_bytes(a[pos + 1:pos + 1 + len_bytes], "little")
        if off_bytes == 0:
            raise SystemExit("sparse run in a system file")
        lcn += int.from_bytes(a[pos + 1 + len_bytes:pos + 1 + len_bytes + off_bytes], "little", signed=True)
        runs.append((lcn, count))
        pos += 1 + len_bytes + off_bytes
    return runs


def signed_bytes(value):
    """value in the fewest little-endian bytes that hold it as a signed number (lengths
    too: ntfs-3g reads a run's length as signed)."""
    size = 1
    while not -(1 << (8 * size - 1)) <= value < (1 << (8 * size - 1)):
        size += 1
    return value.to_bytes(size, "little", signed=True)


def encode_runs(runs):
    out, prev = bytearray(), 0
    for lcn, count in runs:
        length, delta = signed_bytes(count), signed_bytes(lcn - prev)
        out.append(len(length) | (len(delta) << 4))
        out += length + delta
        prev = lcn
    return out + b"\0"


def with_runs(a, runs, allocated, data_size):
    """The non-resident attribute a with a new runlist and sizes."""
    head = bytearray(a[:u16(a, 0x20)])
    clusters = sum(count for _, count in runs)
    struct.pack_into("<QQ", head, 0x10, 0, clusters - 1)
    struct.pack_into("<QQQ", head, 0x28, allocated, data_size, data_size)
    body = head + encode_runs(runs)
    body += b"\0" * (-len(body) % 8)
    struct.pack_into("<I", body, 4, len(body))
    return bytes(body)


class Image:
    def __init__(self, path):
        self.f = open(path, "r+b")
        boot = self.read(0, 512)
        self.cluster = u16(boot, 0x0B) * boot[0x0D]
        self.clusters = u64(boot, 0x28) * u16(boot, 0x0B) // self.cluster
        self.mft_lcn, self.mirr_lcn = u64(boot, 0x30), u64(boot, 0x38)
        per = struct.unpack_from("<b", boot, 0x40)[0]
        self.record_size = per * self.cluster if per > 0 else 1 << -per

    def read(self, offset, size):
        self.f.seek(offset)
        data = self.f.read(size)
        if len(data) != size:
            raise SystemExit("short read at %d" % offset)
        return data

    def write(self, offset, data):
        self.f.seek(offset)
        self.f.write(data)

    def read_runs(self, runs, size):
        out = bytearray()
        for lcn, count in runs:
            out += self.read(lcn * self.cluster, count * self.cluster)
        return out[:size]

    def write_runs(self, runs, data):
        pos = 0
        for lcn, count in runs:
            piece = data[pos:pos + count * self.cluster]
            if piece:
                self.write(lcn * self.cluster, piece)
            pos += count * self.cluster


def free_runs(bitmap, clusters, total):
    """[(lcn, count)]: the first free clusters of the volume, `clusters` in all."""
    runs, start, wanted = [], None, clusters
    for c in range(total + 1):
        free = c < total and not (bitmap[c >> 3] >> (c & 7)) & 1
        if free and start is None:
            start = c
        if start is not None and (not free or c - start == wanted):
            runs.append((start, c - start))
            wanted -= c - start
            start = c if free else None
            if wanted == 0:
                return runs
    raise SystemExit("not enough free space: %d clusters wanted" % clusters)


def set_bits(bitmap, first, count, value):
    for c in range(first, first + count):
        if value:
            bitmap[c >> 3] |= 1 << (c & 7)
        else:
            bitmap[c >> 3] &= ~(1 << (c & 7)) & 0xFF


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    img, target = Image(sys.argv[1]), int(sys.argv[2])
    rs, cs = img.record_size, img.cluster
    per_cluster = max(1, cs // rs)
    target = -(-target // per_cluster) * per_cluster  # whole clusters

    rec0 = unfix(img.read(img.mft_lcn * cs, rs))
    attrs = attributes(rec0)
    data_index, bitmap_index = find(attrs, 0x80), find(attrs, 0xB0)
    data = attrs[data_index][1]
    mft_runs = decode_runs(data)
    mft_alloc, mft_size = u64(data, 0x28), u64(data, 0x30)
    current = mft_size // rs
    if target <= current:
        raise SystemExit("the MFT already holds %d records" % current)
    mft_bitmap_attr = attrs[bitmap_index][1]
    if mft_bitmap_attr[8] == 0:
        raise SystemExit("$MFT's $BITMAP is resident: start from an image with more records")

    def record_offset(n, runs):
        pos = n * rs
        for lcn, count in runs:
            if pos < count * cs:
                return lcn * cs + pos
            pos -= count * cs
        raise SystemExit("record %d lies outside the MFT's runs" % n)

    # The volume bitmap ($Bitmap, record 6).
    rec6 = unfix(img.read(record_offset(6, mft_runs), rs))
    vol_attr = attributes(rec6)[find(attributes(rec6), 0x80)][1]
    vol_runs = decode_runs(vol_attr)
    vol_bitmap = img.read_runs(vol_runs, u64(vol_attr, 0x30))

    # Templates: the file records from 24 on, as they lie on disk.
    templates = []
    for n in range(24, current):
        raw = img.read(record_offset(n, mft_runs), rs)
        flags = u16(raw, 0x16)
        if raw[:4] == b"FILE" and u64(raw, 0x20) == 0 and not flags & 2:
            templates.append((bytes(raw), flags & 1))
        if len(templates) >= 20000:
            break
    if not templates:
        raise SystemExit("no file records to copy")

    # $MFT's $DATA: one more run when the allocation does not cover the new records.
    new_end = target * rs
    if new_end > mft_alloc:
        more = -(-(new_end - mft_alloc) // cs)
        added = free_runs(vol_bitmap, more, img.clusters)
        mft_runs = mft_runs + added
        for lcn, count in added:
            set_bits(vol_bitmap, lcn, count, 1)
        mft_alloc += more * cs
    attrs[data_index] = (0, with_runs(data, mft_runs, mft_alloc, new_end))

    # $MFT's $BITMAP: one bit per record, in whole 8-byte words.
    old_bits_runs = decode_runs(mft_bitmap_attr)
    old_bits_size = u64(mft_bitmap_attr, 0x30)
    bits = bytearray(img.read_runs(old_bits_runs, old_bits_size))
    needed = -(-target // 64) * 8
    bits += b"\0" * (needed - len(bits))
    for n in range(current, target):
        if templates[(n - current) % len(templates)][1]:
            bits[n >> 3] |= 1 << (n & 7)
    bits_alloc = u64(mft_bitmap_attr, 0x28)
    bits_runs = old_bits_runs
    if needed > bits_alloc:
        count = -(-needed // cs)
        bits_runs = free_runs(vol_bitmap, count, img.clusters)
        for lcn, c in bits_runs:
            set_bits(vol_bitmap, lcn, c, 1)
        for lcn, c in old_bits_runs:
            set_bits(vol_bitmap, lcn, c, 0)
        bits_alloc = count * cs
    img.write_runs(bits_runs, bytes(bits) + b"\0" * (bits_alloc - len(bits)))
    attrs[bitmap_index] = (0, with_runs(mft_bitmap_attr, bits_runs, bits_alloc, needed))

    # The copies, written in large pieces.
    chunk, chunk_start = bytearray(), current
    def flush():
        nonlocal chunk, chunk_start
        n, pos = chunk_start, 0
        while pos < len(chunk):
            offset = record_offset(n, mft_runs)
            # Contiguous records up to the end of the run that holds n.
            run_left = None
            p = n * rs
            for lcn, count in mft_runs:
                if p < count * cs:
                    run_left = count * cs - p
                    break
                p -= count * cs
            piece = chunk[pos:pos + run_left]
            img.write(offset, piece)
            pos += len(piece)
            n += len(piece) // rs
        chunk, chunk_start = bytearray(), n
    for n in range(current, target):
        raw, _ = templates[(n - current) % len(templates)]
        rec = bytearray(raw)
        struct.pack_into("<I", rec, 0x2C, n & 0xFFFFFFFF)
        struct.pack_into("<H", rec, 0x2A, (n >> 32) & 0xFFFF)
        # A name "file-NNNNNN.ext" takes the last six digits of the new record number.
        pos = u16(rec, 0x14)
        while pos + 24 <= rs and u32(rec, pos) != 0xFFFFFFFF:
            length = u32(rec, pos + 4)
            if length < 16 or pos + length > rs:
                break
            if u32(rec, pos) == 0x30 and rec[pos + 8] == 0:
                name_at = pos + u16(rec, pos + 0x14) + 0x42
                if rec[name_at:name_at + 10] == "file-".encode("utf-16-le") and \
                        all(name_at + 22 <= k * SECTOR - 2 or name_at >= k * SECTOR for k in range(1, rs // SECTOR + 1)):
                    rec[name_at + 10:name_at + 22] = ("%06d" % (n % 1000000)).encode("utf-16-le")
            pos += length
        chunk += rec
        if len(chunk) >= (8 << 20):
            flush()
    flush()

    # Record 0 rebuilt with the grown attributes, written to $MFT and $MFTMirr.
    body = bytearray(rec0[:u16(rec0, 0x14)])
    for _, a in attrs:
        body += a
    body += b"\xff\xff\xff\xff" + b"\0" * 4
    if len(body) > u32(rec0, 0x1C):
        raise SystemExit("record 0 has no room for the longer runlist")
    struct.pack_into("<I", body, 0x18, len(body))
    body += b"\0" * (rs - len(body))
    # Keep the update sequence array where it was (it lies in the header, before 0x14).
    new0 = fix(body)
    img.write(img.mft_lcn * cs, new0)
    img.write(img.mirr_lcn * cs, new0)

    img.write_runs(vol_runs, bytes(vol_bitmap))
    img.f.close()
    print("MFT grown from %d to %d records (%d templates)" % (current, target, len(templates)))


if __name__ == "__main__":
    main()
