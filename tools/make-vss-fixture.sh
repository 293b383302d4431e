#!/usr/bin/env bash
# Builds tests/fixtures/vss-small.*: an 8 MiB NTFS volume (mkntfs, ntfs-3g) with three
# Volume Shadow Copy stores, each holding the volume as it was at its snapshot time.
#
# The volume changes in four steps; after each of the first three a copy of the image is
# kept (snapshot 1, 2, 3):
#   before 1: A.txt (kept throughout), B.bin, C.txt (version 1), F.bin, R.txt (resident)
#   before 2: B.bin and R.txt deleted, C.txt overwritten in place (version 2), D.bin made
#             and deleted again (snapshot 2 has its deleted record), Docs/G.bin made
#   before 3: F.bin and Docs/G.bin deleted, C.txt version 3, H.bin made
#   after 3:  C.txt version 4, H.bin deleted, I.bin made (the live volume)
# "System Volume Information" with the catalog file and one file per store is made first,
# zero-filled, as Windows keeps its shadow copy files there; tools/make-vss-fixture.py
# then writes the volume header, the catalog and the stores into those files' clusters
# (each store: the old contents of the 16 KiB blocks that changed after its snapshot).
#
# Every store is checked with libvshadow's own tools: vshadowinfo lists the three stores
# with their times, and each store read through vshadowmount is byte for byte the copy
# kept at its time; The Sleuth Kit reads every file back from each store.
#
# Writes:
#   vss-small.img.tar.xz       the final volume, stores included (one member, vss-small.img)
#   vss-small.stores.tsv       per store: number, creation time, sha256 of the whole volume
#                              as the store gives it; "live" for the volume itself
#   vss-small.files.tsv        per store (and live): every file it holds, with its MFT
#                              record, size and sha256
#   vss-small.vshadowinfo.txt  what vshadowinfo prints for the image
#
# Usage: sudo tools/make-vss-fixture.sh   (needs root, FUSE, ntfs-3g, sleuthkit, perl,
#        python3, xz, libvshadow-utils; faketime for repeatable timestamps)
set -euo pipefail

MAKE_FIXTURES_LIBRARY=1
# shellcheck source=tools/make-fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/make-fixtures.sh"

NAME=vss-small
VSS_GUID=3808876b-c176-4e48-b7ae-04046e6cc752
VOLUME_GUID=5b1d2e40-8f3a-11ee-9c21-0050568a0001
STORE_GUIDS=(5b1d2e41-8f3a-11ee-9c21-0050568a0001 5b1d2e42-8f3a-11ee-9c21-0050568a0001
             5b1d2e43-8f3a-11ee-9c21-0050568a0001)
SVI="System Volume Information"
STORE_FILE_BYTES=$((512 * 1024))
CATALOG_FILE_BYTES=$((32 * 1024))
# The clock of each step of changes, and the time each snapshot is said to be taken.
STEP_TIMES=('2024-05-06 07:08:09' '2024-05-07 09:10:11' '2024-05-08 11:12:13' '2024-05-09 13:14:15')
SNAPSHOT_TIMES=('2024-05-06 08:00:00' '2024-05-07 10:00:00' '2024-05-08 12:00:00')

die() { echo "make-$NAME: $*" >&2; exit 1; }

# step N: mount with the clock of step N.
step() { FIXED_TIME=${STEP_TIMES[$1]}; mount_img; }

# overwrite PATH SEED: new content of the same size, written over the old in place.
overwrite() {
    local size
    size=$(stat -c %s "$MNT/$1")
    gen_text "$2" "$size" | dd of="$MNT/$1" conv=notrunc status=none
}

# take_snapshot N: list the files, unmount and keep a copy of the volume as snapshot N.
take_snapshot() {
    list_files "$1"
    umount_img
    cp --sparse=always "$IMG" "$WORK/snapshot$1.img"
}

# list_files LABEL: a line per file on the mounted volume (the shadow copy files left out):
# LABEL, path, record, size, sha256.
list_files() {
    (cd "$MNT" && find . -path "./$SVI" -prune -o -type f -print | sed 's|^\./||' | LC_ALL=C sort) |
    while IFS= read -r p; do
        printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$p" "$(stat -c %i "$MNT/$p")" "$(stat -c %s "$MNT/$p")" \
            "$(sha256sum <"$MNT/$p" | cut -d' ' -f1)"
    done >>"$WORK/files.tsv"
}

# runs_plan REC: the record's data runs as "lcn+count,..." (every run allocated).
runs_plan() {
    local out
    out=$(runs_of "$1" | awk '{printf "%s%s+%s", (NR > 1 ? "," : ""), $1, $2}')
    [[ -n $out ]] || die "record $1 has no data runs"
    echo "$out"
}

# check_store N COPY: the store read through vshadowmount is the copy, and TSK reads
# every listed file from it.
check_store() {
    local n=$1 copy=$2 label=$3 path rec size sha got
    cmp "$WORK/vss/vss$n" "$copy" || die "store $n differs from the copy taken at snapshot $n"
    while IFS=$'\t' read -r l path rec size sha; do
        [[ $l == "$label" ]] || continue
        got=$(icat "$WORK/vss/vss$n" "$rec" | sha256sum | cut -d' ' -f1)
        [[ $got == "$sha" ]] || die "store $n: icat $rec ($path) does not match"
        istat "$WORK/vss/vss$n" "$rec" | grep -q '^Allocated' || die "store $n: record $rec ($path) not allocated"
    done <"$WORK/files.tsv"
}

main_vss() {
    [[ $(id -u) == 0 ]] || die "run as root (mounts with FUSE)"
    local c
    for c in mkntfs ntfs-3g fls istat icat perl python3 xz vshadowinfo vshadowmount cmp; do
        command -v "$c" >/dev/null || die "missing $c"
    done
    WORK=$(mktemp -d /tmp/brevinor-vss.XXXXXX)
    MNT=$WORK/mnt
    IMG=$WORK/$NAME.img
    trap cleanup EXIT
    truncate -s $((8 * 1024 * 1024)) "$IMG"
    mkntfs -F -q -T -c 4096 -L vss "$IMG" >"$WORK/mkntfs.log" 2>&1 || { cat "$WORK/mkntfs.log" >&2; die "mkntfs failed"; }
    : >"$WORK/files.tsv"

    step 0
    mkdir "$MNT/$SVI"
    head -c "$CATALOG_FILE_BYTES" /dev/zero >"$MNT/$SVI/{$VSS_GUID}"
    local g
    for g in "${STORE_GUIDS[@]}"; do head -c "$STORE_FILE_BYTES" /dev/zero >"$MNT/$SVI/{$g}{$VSS_GUID}"; done
    gen_text "A.txt kept" 3000 >"$MNT/A.txt"
    gen_data B.bin 40000 vss >"$MNT/B.bin"
    gen_text "C.txt version 1" 20000 >"$MNT/C.txt"
    gen_data F.bin 24000 vss >"$MNT/F.bin"
    gen_text "R.txt resident" 300 >"$MNT/R.txt"
    take_snapshot 1

    step 1
    rm "$MNT/B.bin" "$MNT/R.txt"
    overwrite C.txt "C.txt version 2"
    gen_data D.bin 16000 vss >"$MNT/D.bin"
    sync
    rm "$MNT/D.bin"
    mkdir "$MNT/Docs"
    gen_data Docs/G.bin 12000 vss >"$MNT/Docs/G.bin"
    take_snapshot 2

    step 2
    rm "$MNT/F.bin" "$MNT/Docs/G.bin"
    overwrite C.txt "C.txt version 3"
    gen_data H.bin 64000 vss >"$MNT/H.bin"
    take_snapshot 3

    step 3
    overwrite C.txt "C.txt version 4"
    rm "$MNT/H.bin"
    gen_data I.bin 48000 vss >"$MNT/I.bin"
    list_files live
    local svi_records=("$(stat -c %i "$MNT/$SVI/{$VSS_GUID}")")
    for g in "${STORE_GUIDS[@]}"; do svi_records+=("$(stat -c %i "$MNT/$SVI/{$g}{$VSS_GUID}")"); done
    umount_img

    local i
    {
        printf 'volume\t%s\n' "$VOLUME_GUID"
        printf 'catalog\t%s\t%s\n' "${svi_records[0]}" "$(runs_plan "${svi_records[0]}")"
        for i in 0 1 2; do
            printf 'store\t%s\t%s\t%s\t%s\t%s\n' "${STORE_GUIDS[$i]}" "${svi_records[$((i + 1))]}" \
                "$(runs_plan "${svi_records[$((i + 1))]}")" "$(date -u -d "${SNAPSHOT_TIMES[$i]}" +%s)" \
                "$WORK/snapshot$((i + 1)).img"
        done
    } >"$WORK/plan.tsv"
    python3 "$ROOT/tools/make-vss-fixture.py" "$IMG" "$WORK/plan.tsv"

    # The independent reader: every store listed, each one byte for byte its copy.
    vshadowinfo "$IMG" >"$WORK/vshadowinfo.txt" || { cat "$WORK/vshadowinfo.txt" >&2; die "vshadowinfo failed"; }
    mkdir "$WORK/vss"
    vshadowmount "$IMG" "$WORK/vss" >"$WORK/vshadowmount.log" 2>&1 || { cat "$WORK/vshadowmount.log" >&2; die "vshadowmount failed"; }
    local status=0
    (
        for i in 1 2 3; do check_store "$i" "$WORK/snapshot$i.img" "$i"; done
        [[ ! -e $WORK/vss/vss4 ]] || die "vshadowmount shows a fourth store"
    ) || status=$?
    umount "$WORK/vss"
    [[ $status == 0 ]] || exit "$status"
    # The live volume still reads: ntfsinfo and TSK walk it, icat gives every live file,
    # ntfs-3g mounts it.
    ntfsinfo -m "$IMG" >/dev/null 2>&1 || die "ntfsinfo cannot read the live volume"
    fls -r "$IMG" >/dev/null || die "fls cannot read the live volume"
    while IFS=$'\t' read -r l path rec size sha; do
        [[ $l == live ]] || continue
        [[ $(icat "$IMG" "$rec" | sha256sum | cut -d' ' -f1) == "$sha" ]] || die "live: icat $rec ($path) does not match"
    done <"$WORK/files.tsv"
    FIXED_TIME=${STEP_TIMES[3]}
    MOUNT_OPTS=ro
    mount_img
    cmp -s "$MNT/A.txt" <(gen_text "A.txt kept" 3000) || die "the live volume no longer reads A.txt"
    umount_img

    {
        printf '# The stores of vss-small.img (tools/make-vss-fixture.sh), oldest first, and the\n'
        printf '# live volume: creation time (UTC) and sha256 of the whole volume as each gives it.\n'
        printf 'store\tcreated\tsha256\n'
        for i in 1 2 3; do
            printf '%s\t%s\t%s\n' "$i" "$(date -u -d "${SNAPSHOT_TIMES[$((i - 1))]}" +%Y-%m-%dT%H:%M:%SZ)" \
                "$(sha256sum <"$WORK/snapshot$i.img" | cut -d' ' -f1)"
        done
        printf 'live\t-\t%s\n' "$(sha256sum <"$IMG" | cut -d' ' -f1)"
    } >"$OUT/$NAME.stores.tsv"
    {
        printf '# Every file each store of vss-small.img holds (and the live volume), shadow copy\n'
        printf '# files left out: MFT record, size and sha256 of its unnamed data stream.\n'
        printf 'store\tname\trecord\tsize\tsha256\n'
        cat "$WORK/files.tsv"
    } >"$OUT/$NAME.files.tsv"
    cp "$WORK/vshadowinfo.txt" "$OUT/$NAME.vshadowinfo.txt"
    tar -C "$WORK" --mtime=@0 --owner=0 --group=0 --numeric-owner -cf - "$NAME.img" | xz -9e >"$OUT/$NAME.img.tar.xz"
    echo "== wrote $OUT/$NAME.img.tar.xz ($(stat -c %s "$OUT/$NAME.img.tar.xz") bytes)" >&2
}

main_vss "$@"
