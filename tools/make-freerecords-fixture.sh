#!/usr/bin/env bash
# Builds tests/fixtures/freerecords.*: FILE records lying in free clusters, and a disk
# image of another NTFS volume stored as a live file.
#
#  - Old/ gets files of assorted kinds (resident, a run of clusters, fragmented,
#    compressed in Old/Packed). Their records (Old's, Packed's and every file's, in
#    record order, as an MFT extent lays them out) are copied into the clusters of a
#    placeholder file, which is then deleted: an old MFT extent left in free space.
#    Then the files are deleted and as many small resident files made in New/, which take
#    the freed records: the old files live on only in the copies (their clusters free).
#  - Disks/inner.img: a 2 MiB NTFS volume of 4096-byte records (mkntfs -s 4096) holding
#    two files, stored as a live file: its records lie in clusters in use.
#
# Writes, beside the image:
#   freerecords.manifest.tsv  every file and folder made; column location: for the old
#                             files and folders, the byte offset of their copy on the
#                             volume; for the inner volume's files (named
#                             Disks/inner.img/NAME, kind inner), the byte offset on the
#                             outer volume of their record inside inner.img
#   freerecords.fls.txt       `fls -r -d -p` of the image
#
# Usage: sudo tools/make-freerecords-fixture.sh   (needs what tools/make-fixtures.sh needs)
set -euo pipefail

MAKE_FIXTURES_LIBRARY=1
# shellcheck source=tools/make-fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/make-fixtures.sh"

# fr_inner_volume PATH: a small volume of 4096-byte records with two files, built in its
# own image at PATH (mounted on $WORK/inner).
fr_inner_volume() {
    local path=$1 mnt=$WORK/inner pid
    truncate -s $((2 * 1024 * 1024)) "$path"
    mkntfs -F -q -T -s 4096 -c 4096 -L INNER "$path" >"$WORK/mkntfs-inner.log" 2>&1 ||
        { cat "$WORK/mkntfs-inner.log" >&2; die "mkntfs of the inner volume failed"; }
    mkdir -p "$mnt"
    local pre=()
    [[ -n $FAKETIME_LIB ]] && pre=(env TZ=UTC LD_PRELOAD="$FAKETIME_LIB" FAKETIME="$FIXED_TIME")
    "${pre[@]}" ntfs-3g -o no_detach "$path" "$mnt" </dev/null >/dev/null 2>>"$WORK/ntfs-3g.log" &
    pid=$!
    local i
    for i in $(seq 100); do mountpoint -q "$mnt" && break; sleep 0.1; done
    mountpoint -q "$mnt" || die "could not mount the inner volume"
    gen_text inner-note 300 >"$mnt/inner-note.txt"
    gen_data inner-data 20000 freerecords >"$mnt/inner-data.bin"
    INNER_SHA_NOTE=$(sha256sum <"$mnt/inner-note.txt" | cut -d' ' -f1)
    INNER_SHA_DATA=$(sha256sum <"$mnt/inner-data.bin" | cut -d' ' -f1)
    INNER_REC_NOTE=$(stat -c %i "$mnt/inner-note.txt")
    INNER_REC_DATA=$(stat -c %i "$mnt/inner-data.bin")
    sync
    umount "$mnt"
    wait "$pid" || die "ntfs-3g exited with an error for the inner volume"
}

main_freerecords() {
    [[ $(id -u) == 0 ]] || die "run as root (mounts with FUSE)"
    WORK=$(mktemp -d /tmp/brevinor-freerecords.XXXXXX)
    MNT=$WORK/mnt
    trap cleanup EXIT
    fr_inner_volume "$WORK/inner.img"
    new_image freerecords $((8 * 1024 * 1024)) -c 4096 -L BREVINOR
    MOUNT_OPTS=compression
    mount_img
    mkdir "$MNT/Old" "$MNT/Old/Packed" "$MNT/Disks"
    set_compress_flag "$MNT/Old/Packed"
    local i
    for i in 1 2 3; do put_text "Old/small-$i.txt" $((200 * i)) resident; done
    # One shared random block (its chunks stamped apart): the image packs small.
    for i in 1 2 3 4; do
        gen_data "Old/data-$i.bin" $((9000 * i)) freerecords >"$MNT/Old/data-$i.bin"
        record "Old/data-$i.bin" nonresident
    done
    for i in 1 2; do put_text "Old/Packed/packed-$i.txt" $((50000 * i)) compressed; done
    local k
    for k in 1 2 3 4; do
        for i in 1 2; do
            gen_data "Old/frag-$i.bin-$k" 8192 freerecords >>"$MNT/Old/frag-$i.bin"
            sync "$MNT/Old/frag-$i.bin"
        done
    done
    for i in 1 2; do record "Old/frag-$i.bin" fragmented; done
    record Old/Packed directory
    record Old directory
    cp "$WORK/inner.img" "$MNT/Disks/inner.img"
    record Disks/inner.img live
    record Disks directory
    # The place the old extent is copied to: the end of 256 KiB of clusters, free once this
    # is deleted (the new files' folder takes the first of them for its index).
    head -c 262144 /dev/zero >"$MNT/placeholder.bin"
    local placeholder_rec
    placeholder_rec=$(stat -c %i "$MNT/placeholder.bin")
    umount_img
    load_geometry

    # The old extent: every record from Old's to the last old file's, copied in order.
    local p first=999999 last=0 rec
    for p in "${M_PATHS[@]}"; do
        [[ $p == Old* ]] || continue
        rec=${M_REC[$p]}
        ((rec < first)) && first=$rec
        ((rec > last)) && last=$rec
    done
    local runs lcn len
    runs=$(runs_of "$placeholder_rec")
    [[ $(wc -l <<<"$runs") == 1 ]] || die "placeholder.bin is not one run"
    read -r lcn len <<<"$runs"
    (((last - first + 1) * G_record <= len * G_cluster)) || die "the old extent does not fit the placeholder"
    local base=$(((lcn + len) * G_cluster - (last - first + 1) * G_record)) at
    base=$((base / G_cluster * G_cluster))
    # shellcheck disable=SC2046
    mft_record_offsets $(seq "$first" "$last") >"$WORK/offsets"
    while read -r rec at; do
        dd if="$IMG" of="$IMG" bs=1 skip="$at" seek=$((base + (rec - first) * G_record)) count="$G_record" \
            conv=notrunc status=none
    done <"$WORK/offsets"
    MANIFEST_EXTRA=location
    for p in "${M_PATHS[@]}"; do
        [[ $p == Old* ]] && M_EXTRA[$p]=$((base + (M_REC[$p] - first) * G_record))
    done

    # Where the inner volume's records lie: inside inner.img's clusters (the inner MFT's
    # runs, through inner.img's runs on this volume; both volumes have 4096-byte clusters).
    local inner_runs
    inner_runs=$(runs_of "${M_REC[Disks/inner.img]}")
    inner_offset() {
        local byte=$(($1)) start=0 l n
        while read -r l n; do
            if ((byte < start + n * G_cluster)); then echo $((l * G_cluster + byte - start)); return; fi
            start=$((start + n * G_cluster))
        done <<<"$inner_runs"
        die "inner byte $byte lies past inner.img"
    }
    local outer_img=$IMG outer_record=$G_record
    IMG=$WORK/inner.img G_record=4096
    mft_record_offsets "$INNER_REC_NOTE" "$INNER_REC_DATA" >"$WORK/inner-offsets"
    IMG=$outer_img G_record=$outer_record

    say "freerecords: old files deleted, their records taken by new ones"
    MOUNT_OPTS=
    mount_img
    rm "$MNT/placeholder.bin"
    del Old/Packed
    for p in "${M_PATHS[@]}"; do
        [[ $p == Old/* && ${M_KIND[$p]} != directory && ${M_DEL[$p]} == 0 ]] && del "$p"
    done
    mkdir "$MNT/New"
    for i in $(seq 1 14); do gen_text "new-$i" 100 >"$MNT/New/new-$i.txt"; done
    umount_img

    # Every old file's record now holds another file (the old ones live only in the copies).
    for p in "${M_PATHS[@]}"; do
        [[ $p == Old/* && ${M_KIND[$p]} != directory ]] || continue
        istat "$IMG" "${M_REC[$p]}" | grep -qF "Name: ${p##*/}" && die "record ${M_REC[$p]} still holds $p"
    done
    # The inner volume's two files, for the manifest.
    M_PATHS+=(Disks/inner.img/inner-note.txt Disks/inner.img/inner-data.bin)
    M_SIZE[Disks/inner.img/inner-note.txt]=300; M_SHA[Disks/inner.img/inner-note.txt]=$INNER_SHA_NOTE
    M_SIZE[Disks/inner.img/inner-data.bin]=20000; M_SHA[Disks/inner.img/inner-data.bin]=$INNER_SHA_DATA
    M_REC[Disks/inner.img/inner-note.txt]=$INNER_REC_NOTE; M_REC[Disks/inner.img/inner-data.bin]=$INNER_REC_DATA
    for p in Disks/inner.img/inner-note.txt Disks/inner.img/inner-data.bin; do
        M_KIND[$p]=inner; M_DEL[$p]=0
        M_EXTRA[$p]=$(inner_offset "$(grep "^${M_REC[$p]} " "$WORK/inner-offsets" | cut -d' ' -f2)")
    done

    MANIFEST_NOTE="Old/: deleted, their records taken by New/'s files; copies of their records (and
Old's and Packed's) lie at location, in free clusters.  Disks/inner.img is another
volume (4096-byte records) stored as a live file; its files are listed as
Disks/inner.img/NAME (kind inner, record: in the inner volume), location: their records
on this volume."
    write_manifest
    fls -r -d -p "$IMG" >"$OUT/freerecords.fls.txt" || true
    XZ_OPT='-9e -T1' tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 \
        -C "$WORK" -cJf "$OUT/freerecords.img.tar.xz" freerecords.img
    say "freerecords: $(stat -c %s "$OUT/freerecords.img.tar.xz") bytes compressed"
    if [[ -n ${KEEP_WORK:-} ]]; then cp "$IMG" /tmp/freerecords.img; fi
}

main_freerecords "$@"
