#!/usr/bin/env bash
# Writes the ddrescue map files of the sample fixture under tests/fixtures/: GNU ddrescue
# (Debian's gddrescue) images the sample volume through tools/failing-disk, a FUSE file
# system that fails every read reaching chosen byte ranges, as a disk with bad sectors
# there would. The maps are ddrescue's own:
#   sample.ddrescue.map           a finished rescue (bad sectors "-", the rest "+")
#   sample.ddrescue-noscrape.map  a rescue run with --no-scrape: failed blocks left "/"
# The bad ranges: the MFT record of notes.txt (record 96), 2 KiB inside deep.bin's second
# cluster, and the end of one run of fragmented.bin through the start of its next.
# The image ddrescue writes is the sample with zeros in those ranges; the tests read the
# sample itself with the maps, which never reads those bytes.
#
# Usage: sudo tools/make-ddrescue-maps.sh BUILD_DIR   (needs gddrescue, libfuse3-dev, FUSE)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: make-ddrescue-maps.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'fusermount3 -u "$work/mnt" 2>/dev/null || true; rm -rf "$work"' EXIT
gcc -O2 -Wall -o "$work/failing-disk" "$ROOT/tools/failing-disk/failing_disk.c" $(pkg-config --cflags --libs fuse3)
mkdir "$work/mnt"
cluster=4096
bad="$((16384 + 96 * 1024)):1024,$((1855 * cluster + 1024)):2048,$((507 * cluster + 2048)):$((5 * cluster - 1024))"
"$work/failing-disk" "$build/fixtures/sample.img" "$bad" "$work/mnt" -o ro
for i in $(seq 50); do [[ -e $work/mnt/disk ]] && break; sleep 0.1; done
cd "$work"
ddrescue -b 512 -r 1 mnt/disk sample.img sample.ddrescue.map >/dev/null
ddrescue -b 512 --no-scrape mnt/disk noscrape.img sample.ddrescue-noscrape.map >/dev/null
# The heading's times change on every run: they are left out.
for map in sample.ddrescue.map sample.ddrescue-noscrape.map; do
    grep -v '^# \(Start\|Current\) time:' "$map" > "$ROOT/tests/fixtures/$map"
done
echo "wrote tests/fixtures/sample.ddrescue.map and sample.ddrescue-noscrape.map"
