#!/usr/bin/env bash
# Builds a large NTFS image for the scan benchmark: FILES files (default 200,000) in
# directories of 1,000, every second one deleted again, so the MFT holds about FILES
# records of which half are deleted files. Most files are small (resident data); every
# 20th is 5,000 bytes (non-resident). Needs mkntfs and ntfs-3g (FUSE) and root.
#
# Usage: bench/make-large-image.sh [OUTPUT_IMAGE] [FILES]
#   default OUTPUT_IMAGE: /var/tmp/brevinor-bench/large.img
set -euo pipefail

image=${1:-/var/tmp/brevinor-bench/large.img}
files=${2:-200000}
size_mib=${SIZE_MIB:-$(( files / 200 + 512 ))}

mkdir -p "$(dirname "$image")"
mnt=$(mktemp -d /tmp/brevinor-bench-mnt.XXXXXX)
cleanup() {
    if mountpoint -q "$mnt"; then fusermount -u "$mnt" 2>/dev/null || umount "$mnt"; fi
    rmdir "$mnt" 2>/dev/null || true
}
trap cleanup EXIT

rm -f "$image.partial"
truncate -s "${size_mib}M" "$image.partial"
mkntfs -F -Q -q -L bench "$image.partial" 2>/dev/null
ntfs-3g -o big_writes "$image.partial" "$mnt"

start=$(date +%s)
# One process creates every file and then deletes every second one: spawning a process
# per file through FUSE would take hours.
python3 - "$mnt" "$files" <<'EOF'
import os, sys
root, total = sys.argv[1], int(sys.argv[2])
small = b"brevinor benchmark file\n"
large = bytes(range(256)) * 19 + bytes(136)  # 5,000 bytes
paths = []
for i in range(total):
    d = os.path.join(root, "d%04d" % (i // 1000))
    if i % 1000 == 0:
        os.mkdir(d)
    p = os.path.join(d, "file-%06d.txt" % i)
    with open(p, "wb") as f:
        f.write(large if i % 20 == 0 else small)
    paths.append(p)
    if i % 20000 == 0:
        print("created", i, flush=True)
for i in range(0, total, 2):
    os.unlink(paths[i])
print("created", total, "deleted", (total + 1) // 2, flush=True)
EOF
sync
fusermount -u "$mnt"
mv "$image.partial" "$image"
echo "built $image ($files files, half deleted) in $(( $(date +%s) - start )) s"
