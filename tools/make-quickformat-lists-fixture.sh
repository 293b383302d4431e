#!/usr/bin/env bash
# Builds tests/fixtures/quickfmtlist.*: a volume lost to a quick format (`mkntfs -Q`, the
# same cluster size) whose old files include
#  - Lists/list-1.bin and Lists/list-2.bin, fragmented into one-cluster runs (holes opened
#    all over the volume first, as tests/fixtures/make-cutlist.sh does) so that their runs
#    fill extension records and their base records hold an attribute list;
#  - Kept/gone-*.bin, deleted before the format: the old MFT's deleted files, whose parent
#    reference names Kept (record 64). The new volume's first folder, New, takes record 64
#    with the same sequence number, so only where their records lie tells that they are
#    the old volume's and not New's.
# Kept also holds a hundred small files, so the deleted ones lie past the new MFT's end.
#
# Writes, beside the image:
#   quickfmtlist.manifest.tsv  every file and folder of the old tree, with its record,
#                              size and SHA-256 as ntfs-3g read them back before the
#                              format (the deleted ones: before their deletion); column
#                              survives: 1 when the record's bytes (and, for a file with
#                              an attribute list, those of every extension record) are the
#                              same after the format and the new files as before
#   quickfmtlist.fls.txt       `fls -r -d -p` of the formatted image (what TSK sees)
# Checks with The Sleuth Kit, before the format, that each list file's attribute list names
# extension records and that icat reads it back whole.
#
# Usage: sudo tools/make-quickformat-lists-fixture.sh   (needs what tools/make-fixtures.sh needs)
set -euo pipefail

MAKE_FIXTURES_LIBRARY=1
# shellcheck source=tools/make-fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/make-fixtures.sh"

# ql_sequence REC: the sequence number of record REC, as istat reads it.
ql_sequence() { istat "$IMG" "$1" | sed -n 's/^Entry: [0-9]* *Sequence: \([0-9]*\)$/\1/p'; }

main_quickfmtlist() {
    [[ $(id -u) == 0 ]] || die "run as root (mounts with FUSE)"
    WORK=$(mktemp -d /tmp/brevinor-quickfmtlist.XXXXXX)
    MNT=$WORK/mnt
    trap cleanup EXIT
    new_image quickfmtlist $((24 * 1024 * 1024)) -c 4096 -L BREVINOR
    mount_img
    mkdir "$MNT/Kept"
    record Kept directory
    [[ ${M_REC[Kept]} == 64 ]] || die "Kept is record ${M_REC[Kept]}, not 64"
    local i
    for i in $(seq -w 1 100); do put_text "Kept/old-$i.txt" 200 resident; done
    put_data Kept/gone-1.bin 9000 nonresident
    put_text Kept/gone-2.txt 300 resident
    put_data Kept/gone-3.bin 20000 nonresident
    # The list files' records (and their folder's, past the new MFT's end) first, so they
    # lie together before the holes' files.
    mkdir "$MNT/Lists"
    : >"$MNT/Lists/list-1.bin"
    : >"$MNT/Lists/list-2.bin"
    make_holes fill 2000
    put_data Lists/list-1.bin 1200000 attrlist
    put_data Lists/list-2.bin 1600000 attrlist
    record Lists directory
    umount_img

    declare -A EXT
    local p
    for p in Lists/list-1.bin Lists/list-2.bin; do
        EXT[$p]=$(extension_records "${M_REC[$p]}" | paste -sd' ')
        [[ -n ${EXT[$p]} ]] || die "$p has no extension records"
        [[ $(icat "$IMG" "${M_REC[$p]}" | sha256sum | cut -d' ' -f1) == "${M_SHA[$p]}" ]] ||
            die "icat does not read $p back whole"
    done
    local kept_seq
    kept_seq=$(ql_sequence 64)

    mount_img
    del Kept/gone-1.bin Kept/gone-2.txt Kept/gone-3.bin
    umount_img
    load_geometry
    local recs
    # shellcheck disable=SC2086
    recs=$( (for p in "${M_PATHS[@]}"; do echo "${M_REC[$p]}"; done; echo ${EXT[Lists/list-1.bin]} ${EXT[Lists/list-2.bin]} |
        tr ' ' '\n') | sort -n -u)
    # shellcheck disable=SC2086
    mft_record_offsets $recs >"$WORK/old-offsets"
    # shellcheck disable=SC2086
    record_shas "$WORK/old-offsets" $recs >"$WORK/before"

    say "quickfmtlist: mkntfs -Q over the old tree, then a new folder"
    mkntfs -Q -F -q -T -c 4096 -L BREVINOR "$IMG" >"$WORK/mkntfs.log" 2>&1 || { cat "$WORK/mkntfs.log" >&2; die "mkntfs -Q failed"; }
    mount_img
    mkdir "$MNT/New"
    gen_text after-format 200 >"$MNT/New/after-format.txt"
    umount_img
    istat "$IMG" 64 | grep -qF 'Name: New' || die "New is not record 64"
    [[ $(ql_sequence 64) == "$kept_seq" ]] || die "New's sequence number $(ql_sequence 64) is not Kept's ($kept_seq)"
    # shellcheck disable=SC2086
    record_shas "$WORK/old-offsets" $recs >"$WORK/after"

    MANIFEST_EXTRA=survives
    local rec same
    for p in "${M_PATHS[@]}"; do
        same=1
        for rec in ${M_REC[$p]} ${EXT[$p]:-}; do
            [[ $(grep "^$rec " "$WORK/before") == "$(grep "^$rec " "$WORK/after")" ]] || same=0
        done
        M_EXTRA[$p]=$same
    done
    MANIFEST_NOTE="The old tree, as ntfs-3g wrote it before \`mkntfs -Q\`.  Kept/gone-*: deleted before the
format.  Lists/list-*.bin: attribute lists, extension records ${EXT[Lists/list-1.bin]} and
${EXT[Lists/list-2.bin]}.  After the format New/ is record 64, sequence $kept_seq, as Kept was.
survives: 1 when the record's bytes (and its extension records') in the old MFT's place
are the same after the format and the new files as before."
    write_manifest
    pack_formatted_image
}

main_quickfmtlist "$@"
