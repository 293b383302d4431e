#!/usr/bin/env bash
# Builds the whole-disk and container fixtures from the committed sample volumes
# (tests/fixtures/sample.img.tar.xz and nolabel.img.tar.xz), checks them against The
# Sleuth Kit and against the images' own tools, and writes:
#   tests/fixtures/containers.tar.xz         every fixture below, in one archive
#   tests/fixtures/containers.manifest.tsv   one line per partition (or plain volume)
#
# Disks (raw):
#   mbr.img     MBR: 1 NTFS (sample) at 1 MiB; 2 extended, holding 5 NTFS (nolabel) and
#               6 Linux (empty)
#   gpt.img     GPT, 512-byte sectors: 1 Linux (empty); 2 Microsoft basic data (sample)
#   gpt4k.img   GPT, 4096-byte sectors: 1 Microsoft basic data (sample) at 1 MiB
# Containers (each holds one of the disks, or the plain sample volume):
#   mbr.E01       ewfacquire of mbr.img (chunks stored uncompressed, its default)
#   gpt.vhd       qemu-img convert -O vpc (dynamic, exact size) of gpt.img
#   mbr.vhdx      qemu-img convert -O vhdx of mbr.img
#   gpt.vmdk      qemu-img convert -O vmdk (monolithic sparse) of gpt.img
#   gpt4k.qcow2   qemu-img convert -O qcow2 of gpt4k.img
#   split.001 ... sample.img cut into 1,000,000-byte segments (the cuts fall inside
#                 sectors and records on purpose)
#
# Usage: sudo tools/make-container-fixtures.sh
#        KEEP_WORK=1 sudo -E tools/make-container-fixtures.sh   (keep the work folder)
#
# Needs root (a loop device with 4096-byte sectors for gpt4k.img), and the Debian
# packages fdisk (sfdisk), ewf-tools, qemu-utils, sleuthkit, xz-utils. If faketime is
# installed, ewfacquire runs with a frozen clock (its acquisition date is in the image);
# qemu-img's VHD and VHDX identifiers are random, so those two differ from run to run.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT=$ROOT/tests/fixtures
FIXED_TIME='2024-05-06 07:08:09'
FAKETIME_LIB=
for f in /usr/lib/*/faketime/libfaketime.so.1; do
    if [[ -e $f ]]; then FAKETIME_LIB=$f; fi
done

die() { echo "make-container-fixtures: $*" >&2; exit 1; }
say() { echo "== $*" >&2; }

[[ $(id -u) -eq 0 ]] || die "needs root (losetup)"
for c in sfdisk losetup ewfacquire ewfexport qemu-img mmls fls xz tar cmp; do
    command -v "$c" >/dev/null || die "missing $c"
done

WORK=$(mktemp -d /tmp/brevinor-containers.XXXXXX)
LOOP=
cleanup() {
    if [[ -n $LOOP ]]; then losetup -d "$LOOP" 2>/dev/null || true; fi
    if [[ -z ${KEEP_WORK:-} ]]; then rm -rf "$WORK"; else echo "work folder kept: $WORK" >&2; fi
}
trap cleanup EXIT

tar -C "$WORK" -xJf "$OUT/sample.img.tar.xz"
tar -C "$WORK" -xJf "$OUT/nolabel.img.tar.xz"
F=$WORK/out
mkdir -p "$F"
SAMPLE=$WORK/sample.img
NOLABEL=$WORK/nolabel.img
SAMPLE_SECTORS=$(( $(stat -c %s "$SAMPLE") / 512 ))     # 16384
NOLABEL_SECTORS=$(( $(stat -c %s "$NOLABEL") / 512 ))   # 4096

# put IMAGE VOLUME BYTE_OFFSET: copies a volume into a disk image.
put() { dd if="$2" of="$1" bs=64K seek="$3" oflag=seek_bytes conv=notrunc status=none; }

# ------------------------------------------------------------------ disks --

say "mbr.img"
truncate -s 16M "$F/mbr.img"
sfdisk -q "$F/mbr.img" <<EOF
label: dos
label-id: 0x0b5e0b5e
start=2048, size=$SAMPLE_SECTORS, type=7
start=18432, size=12288, type=5
start=20480, size=$NOLABEL_SECTORS, type=7
start=26624, size=4096, type=83
EOF
put "$F/mbr.img" "$SAMPLE" $((2048 * 512))
put "$F/mbr.img" "$NOLABEL" $((20480 * 512))

say "gpt.img"
truncate -s 12M "$F/gpt.img"
sfdisk -q "$F/gpt.img" <<EOF
label: gpt
label-id: 6B7E0C1D-2A3B-4C5D-8E9F-0A1B2C3D4E5F
start=2048, size=2048, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, uuid=11111111-2222-4333-8444-555555555501, name="linux"
start=4096, size=$SAMPLE_SECTORS, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, uuid=11111111-2222-4333-8444-555555555502, name="sample"
EOF
put "$F/gpt.img" "$SAMPLE" $((4096 * 512))

say "gpt4k.img"
truncate -s 12M "$F/gpt4k.img"
LOOP=$(losetup -f --show -b 4096 "$F/gpt4k.img")
sfdisk -q --no-reread "$LOOP" 2>/dev/null <<EOF
label: gpt
label-id: 7C8D9EAF-3B4C-4D5E-9FA0-1B2C3D4E5F60
start=256, size=$((SAMPLE_SECTORS / 8)), type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, uuid=11111111-2222-4333-8444-555555555503, name="sample"
EOF
losetup -d "$LOOP"
LOOP=
put "$F/gpt4k.img" "$SAMPLE" $((256 * 4096))

# ------------------------------------------------------------- containers --

say "mbr.E01"
pre=()
[[ -n $FAKETIME_LIB ]] && pre=(env TZ=UTC LD_PRELOAD="$FAKETIME_LIB" FAKETIME="$FIXED_TIME")
"${pre[@]}" ewfacquire -q -u -t "$F/mbr" -f encase6 -c none -C case -D "brevinor fixture" \
    -e examiner -E evidence -N notes -m fixed -M physical "$F/mbr.img" >/dev/null
say "gpt.vhd, mbr.vhdx, gpt.vmdk, gpt4k.qcow2"
qemu-img convert -f raw -O vpc -o subformat=dynamic,force_size=on "$F/gpt.img" "$F/gpt.vhd"
qemu-img convert -f raw -O vhdx "$F/mbr.img" "$F/mbr.vhdx"
qemu-img convert -f raw -O vmdk "$F/gpt.img" "$F/gpt.vmdk"
qemu-img convert -f raw -O qcow2 "$F/gpt4k.img" "$F/gpt4k.qcow2"
say "split.001 ..."
split -b 1000000 -d -a 3 --numeric-suffixes=1 "$SAMPLE" "$F/split."

# ----------------------------------------------------------------- checks --

# Each container gives back its disk byte for byte, read by its own tools.
check_same() { cmp -s "$1" "$2" || die "$3 does not give back $(basename "$2")"; }
ewfexport -q -u -t "$WORK/e01-back" -f raw "$F/mbr.E01" >/dev/null
check_same "$WORK/e01-back.raw" "$F/mbr.img" mbr.E01
for pair in "vpc gpt.vhd gpt.img" "vhdx mbr.vhdx mbr.img" "vmdk gpt.vmdk gpt.img" "qcow2 gpt4k.qcow2 gpt4k.img"; do
    read -r fmt file disk <<<"$pair"
    qemu-img convert -f "$fmt" -O raw "$F/$file" "$WORK/back.raw"
    check_same "$WORK/back.raw" "$F/$disk" "$file"
done
cat "$F"/split.??? | cmp -s - "$SAMPLE" || die "the split segments do not give back sample.img"

# The Sleuth Kit finds the partitions where they were put, and on each NTFS partition
# lists the same deleted names as on the plain volume.
expect_partition() {  # IMAGE MMLS_ARGS START LENGTH DESCRIPTION
    mmls $2 "$1" | awk -v s="$3" -v l="$4" -v d="$5" '
        $3 + 0 == s && $5 + 0 == l && index($0, d) { found = 1 } END { exit !found }' ||
        die "mmls does not show $5 at $3 (+$4) in $(basename "$1")"
}
expect_partition "$F/mbr.img" "" 2048 "$SAMPLE_SECTORS" "NTFS"
expect_partition "$F/mbr.img" "" 20480 "$NOLABEL_SECTORS" "NTFS"
expect_partition "$F/mbr.img" "" 26624 4096 "Linux"
expect_partition "$F/gpt.img" "" 4096 "$SAMPLE_SECTORS" "sample"
expect_partition "$F/gpt4k.img" "-b 4096" 256 "$((SAMPLE_SECTORS / 8))" "sample"
expect_partition "$F/mbr.E01" "-i ewf" 2048 "$SAMPLE_SECTORS" "NTFS"
expect_partition "$F/gpt.vhd" "-i vhd" 4096 "$SAMPLE_SECTORS" "sample"
expect_partition "$F/gpt.vmdk" "-i vmdk" 4096 "$SAMPLE_SECTORS" "sample"
same_fls() {  # NAME FLS_ARGS...
    local name=$1
    shift
    fls -r -d -p "$@" >"$WORK/fls.txt" || die "fls cannot read $name"
    cmp -s "$WORK/fls.txt" "$OUT/sample.fls.txt" || die "fls lists other deleted names in $name"
}
same_fls mbr.img@1 -o 2048 "$F/mbr.img"
same_fls gpt.img@2 -o 4096 "$F/gpt.img"
same_fls gpt4k.img@1 -b 4096 -o 256 "$F/gpt4k.img"
same_fls mbr.E01@1 -i ewf -o 2048 "$F/mbr.E01"
same_fls gpt.vhd@2 -i vhd -o 4096 "$F/gpt.vhd"
same_fls gpt.vmdk@2 -i vmdk -o 4096 "$F/gpt.vmdk"
same_fls split.001 -i raw "$F"/split.???

# --------------------------------------------------------------- manifest --

say "containers.manifest.tsv"
S=$((SAMPLE_SECTORS * 512))
N=$((NOLABEL_SECTORS * 512))
{
    echo "# Built by tools/make-container-fixtures.sh: one line per partition of each disk image"
    echo "# (or one for a plain volume, partition -). holds: the committed volume the partition"
    echo "# carries (sample, nolabel), or - for none. Offsets and sizes in bytes."
    printf 'file\tformat\ttable\tsector_size\tpartition\tstart\tsize\ttype\tfile_system\tlabel\tholds\n'
    for file in mbr.img mbr.E01 mbr.vhdx; do
        format=$(case $file in *.img) echo raw;; *.E01) echo E01;; *.vhdx) echo VHDX;; esac)
        printf '%s\t%s\tdos\t512\t1\t%d\t%d\t0x07\tntfs\tBREVINOR\tsample\n' "$file" "$format" $((2048 * 512)) "$S"
        printf '%s\t%s\tdos\t512\t2\t%d\t%d\t0x05\t-\t-\t-\n' "$file" "$format" $((18432 * 512)) $((12288 * 512))
        printf '%s\t%s\tdos\t512\t5\t%d\t%d\t0x07\tntfs\t-\tnolabel\n' "$file" "$format" $((20480 * 512)) "$N"
        printf '%s\t%s\tdos\t512\t6\t%d\t%d\t0x83\t-\t-\t-\n' "$file" "$format" $((26624 * 512)) $((4096 * 512))
    done
    for file in gpt.img gpt.vhd gpt.vmdk; do
        format=$(case $file in *.img) echo raw;; *.vhd) echo VHD;; *.vmdk) echo VMDK;; esac)
        printf '%s\t%s\tgpt\t512\t1\t%d\t%d\t0fc63daf-8483-4772-8e79-3d69d8477de4\t-\t-\t-\n' "$file" "$format" \
            $((2048 * 512)) $((2048 * 512))
        printf '%s\t%s\tgpt\t512\t2\t%d\t%d\tebd0a0a2-b9e5-4433-87c0-68b6b72699c7\tntfs\tBREVINOR\tsample\n' \
            "$file" "$format" $((4096 * 512)) "$S"
    done
    for file in gpt4k.img gpt4k.qcow2; do
        format=$(case $file in *.img) echo raw;; *.qcow2) echo QCOW2;; esac)
        printf '%s\t%s\tgpt\t4096\t1\t%d\t%d\tebd0a0a2-b9e5-4433-87c0-68b6b72699c7\tntfs\tBREVINOR\tsample\n' \
            "$file" "$format" $((256 * 4096)) "$S"
    done
    printf 'split.001\tsplit raw\t-\t-\t-\t0\t%d\t-\tntfs\tBREVINOR\tsample\n' "$S"
} >"$OUT/containers.manifest.tsv"

say "containers.tar.xz"
(cd "$F" && ls) >"$WORK/members"
XZ_OPT='-9e -T1' tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 \
    -C "$F" -cJf "$OUT/containers.tar.xz" -T "$WORK/members"
say "containers.tar.xz: $(stat -c %s "$OUT/containers.tar.xz") bytes"
