#!/usr/bin/env bash
# Builds tests/fixtures/wof.img.tar.xz: an NTFS image (mkntfs, ntfs-3g) holding files
# compressed as Windows' overlay filter stores them, for each of its four algorithms
# (XPRESS 4, 8 and 16 KiB, LZX 32 KiB). wimlib's own compressors (libwim, through
# tools/wof_chunks.py) make each file's WofCompressedData stream; the script then makes
# the unnamed stream sparse at the full size, sets the reparse point through ntfs-3g's
# system.ntfs_reparse_data attribute and deletes some of the files.
#
# Per algorithm: a file of one chunk, of exactly four chunks, of 2.5 MiB, one with a
# chunk stored as it is (incompressible), an empty one, one with a damaged chunk; for
# XPRESS 8 KiB and LZX also one whose chunk table points past its stream.
# tests/fixtures/wof.files.tsv lists them: record, size, SHA-256 of the original, the
# byte ranges a recovery must report lost, and whether it was deleted.
#
# Usage: sudo tools/make-wof-fixture.sh     (needs root, FUSE, ntfs-3g, libwim, xz)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT=$ROOT/tests/fixtures
WORK=$(mktemp -d)
MNT=$WORK/mnt
IMG=$WORK/wof.img
NTFS_PID=

cleanup() {
    if [[ -n $NTFS_PID ]]; then
        umount "$MNT" 2>/dev/null || true
        wait "$NTFS_PID" 2>/dev/null || true
    fi
    mountpoint -q "$MNT" 2>/dev/null || rm -rf "$WORK"
}
trap cleanup EXIT

mount_img() {
    mkdir -p "$MNT"
    ntfs-3g -o no_detach,streams_interface=windows "$IMG" "$MNT" </dev/null >/dev/null 2>>"$WORK/ntfs-3g.log" &
    NTFS_PID=$!
    for _ in $(seq 100); do
        mountpoint -q "$MNT" && return 0
        sleep 0.1
    done
    cat "$WORK/ntfs-3g.log" >&2
    exit 1
}

umount_img() {
    sync
    umount "$MNT"
    wait "$NTFS_PID"
    NTFS_PID=
}

truncate -s 64M "$IMG"
mkntfs -F -q -T -c 4096 -L wof "$IMG" >"$WORK/mkntfs.log" 2>&1 || { cat "$WORK/mkntfs.log" >&2; exit 1; }
mount_img
python3 "$ROOT/tools/wof_chunks.py" populate "$MNT" "$WORK/files.tsv"
# What a reader without WOF support makes of one of them: ntfs-3g without its plugin.
if cat "$MNT/lzx/exact.bin" >/dev/null 2>"$WORK/naive.txt"; then
    echo "== ntfs-3g reads lzx/exact.bin without decompressing it" >&2
else
    echo "== ntfs-3g without its plugin: $(head -c 200 "$WORK/naive.txt")" >&2
fi
awk -F'\t' 'NR > 2 && $7 == 1 { print $1 }' "$WORK/files.tsv" | while read -r path; do
    rm -- "$MNT/$path"
done
umount_img

cp "$WORK/files.tsv" "$OUT/wof.files.tsv"
tar -C "$WORK" -cf - wof.img | xz -9e >"$OUT/wof.img.tar.xz"
echo "== wrote $OUT/wof.img.tar.xz ($(stat -c %s "$OUT/wof.img.tar.xz") bytes) and wof.files.tsv" >&2
