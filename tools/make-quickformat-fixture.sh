#!/usr/bin/env bash
# Builds tests/fixtures/quickfmt.*: a volume whose folder tree of a few hundred files
# was lost to a quick format (`mkntfs -Q`, the same cluster size), with a handful of
# files written after it. Writes, beside the image:
#   quickfmt.manifest.tsv  every file and folder of the old tree, with its record,
#                          size and SHA-256 as ntfs-3g read them back before the
#                          format, and whether its MFT record is still on the disk
#                          (column survives: 1 when the record's bytes are the same
#                          after the format and the new files as before)
#   quickfmt.fls.txt       `fls -r -d -p` of the formatted image (what TSK sees)
#
# Usage: sudo tools/make-quickformat-fixture.sh   (needs what tools/make-fixtures.sh needs)
set -euo pipefail

MAKE_FIXTURES_LIBRARY=1
# shellcheck source=tools/make-fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/make-fixtures.sh"

# The old tree: folders up to five deep, every folder name unique, each folder holding
# enough names to have index blocks. The new format's records take the old root's and
# the first folders' records (the first eight made: Projects and the folders under it),
# so those folders are named only by the entries of their parents' index blocks, and
# Projects, whose entry stood in the old root's index, by nothing.
QF_FOLDERS=(Projects Projects/Alpha Projects/Alpha/src Projects/Alpha/src/core Projects/Alpha/docs Projects/Beta
    Projects/Beta/data Projects/Beta/data/raw Photos Photos/2019 "Photos/2019/Summer trip"
    "Photos/2019/Summer trip/Day one" Photos/2020 Letters Letters/Old "Letters/Old/Ünïcode" Archive
    Archive/Packed Music Music/Live Music/Live/Encores)

qf_tree() {
    local d i n=0 dir size
    for d in "${QF_FOLDERS[@]}"; do mkdir "$MNT/$d"; done
    set_compress_flag "$MNT/Archive/Packed"
    # Files cycle through the folders; sizes cycle from a few bytes (resident) to tens
    # of KiB (a run of clusters).
    local sizes=(37 300 700 5000 12000 33000 900 64 2500 70000)
    for i in $(seq 0 259); do
        dir=${QF_FOLDERS[$((i % ${#QF_FOLDERS[@]}))]}
        [[ $dir == Archive/Packed ]] && dir=Archive
        size=${sizes[$((i % ${#sizes[@]}))]}
        if ((i % 3 == 0)); then
            put_text "$dir/note-$i.txt" "$size" $( ((size < 700)) && echo resident || echo nonresident)
        else
            # One shared random block (its chunks stamped apart): the image packs small.
            gen_data "$dir/file-$i.bin" "$size" quickfmt >"$MNT/$dir/file-$i.bin"
            record "$dir/file-$i.bin" $( ((size < 700)) && echo resident || echo nonresident)
        fi
        n=$((n + 1))
    done
    # Compressed files: text compresses into fewer clusters than its units hold.
    for i in 1 2 3 4 5 6; do put_text "Archive/Packed/packed-$i.txt" $((40000 * i)) compressed; done
    # Fragmented files: written in turns, a piece at a time, so their runs interleave.
    local k
    for k in 1 2 3 4 5 6; do
        for i in 1 2 3; do
            gen_data "Projects/Beta/data/frag-$i.bin-$k" 8192 quickfmt >>"$MNT/Projects/Beta/data/frag-$i.bin"
            sync "$MNT/Projects/Beta/data/frag-$i.bin"
        done
    done
    for i in 1 2 3; do record "Projects/Beta/data/frag-$i.bin" fragmented; done
    for d in "${QF_FOLDERS[@]}"; do record "$d" directory; done
}

# qf_record_bytes: "REC SHA" of the MFT record bytes of every recorded path, where the
# old MFT holds them (image unmounted, geometry and the old MFT's runs loaded).
qf_record_bytes() {
    local p
    # shellcheck disable=SC2046
    record_shas "$WORK/old-offsets" $(for p in "${M_PATHS[@]}"; do echo "${M_REC[$p]}"; done | sort -n -u)
}

main_quickfmt() {
    [[ $(id -u) == 0 ]] || die "run as root (mounts with FUSE)"
    WORK=$(mktemp -d /tmp/brevinor-quickfmt.XXXXXX)
    MNT=$WORK/mnt
    trap cleanup EXIT
    new_image quickfmt $((16 * 1024 * 1024)) -c 4096 -L BREVINOR
    MOUNT_OPTS=compression
    mount_img
    qf_tree
    umount_img
    load_geometry
    local recs
    recs=$(for p in "${M_PATHS[@]}"; do echo "${M_REC[$p]}"; done | sort -n -u)
    # shellcheck disable=SC2086
    mft_record_offsets $recs >"$WORK/old-offsets"
    qf_record_bytes >"$WORK/before"

    say "quickfmt: mkntfs -Q over the old tree, then new files"
    mkntfs -Q -F -q -T -c 4096 -L BREVINOR "$IMG" >"$WORK/mkntfs.log" 2>&1 || { cat "$WORK/mkntfs.log" >&2; die "mkntfs -Q failed"; }
    MOUNT_OPTS=
    mount_img
    mkdir "$MNT/New"
    local i
    # A handful of small files: they take the first free clusters, old data and old index
    # blocks among them.
    for i in 1 2 3 4 5; do gen_data "New/after-format-$i.bin" $((6000 * i)) quickfmt >"$MNT/New/after-format-$i.bin"; done
    umount_img
    qf_record_bytes >"$WORK/after"

    MANIFEST_EXTRA=survives
    local p rec
    for p in "${M_PATHS[@]}"; do
        rec=${M_REC[$p]}
        if [[ $(grep "^$rec " "$WORK/before") == "$(grep "^$rec " "$WORK/after")" ]]; then M_EXTRA[$p]=1; else M_EXTRA[$p]=0; fi
    done
    MANIFEST_NOTE="The old tree, as ntfs-3g wrote it before \`mkntfs -Q\`; deleted is 0 for every
line (nothing was deleted: the format lost it all).  survives: 1 when the record's bytes
in the old MFT's place are the same after the format and the files written after it."
    write_manifest
    pack_formatted_image
}

main_quickfmt "$@"
