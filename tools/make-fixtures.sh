#!/usr/bin/env bash
# Builds the small NTFS volume images under tests/fixtures/ with mkntfs and
# ntfs-3g (FUSE), deletes some files on them, checks the result against The
# Sleuth Kit and writes, for each image NAME:
#   NAME.img.tar.xz     the image (one member, NAME.img)
#   NAME.manifest.tsv   every file and directory the script created
#   NAME.istat0.txt     `istat NAME.img 0`        (the MFT's own record)
#   NAME.fls.txt        `fls -r -d -p NAME.img`   (deleted names as TSK sees them)
# and tests/fixtures/README.md with the geometry of every image.
#
# Usage: sudo tools/make-fixtures.sh            (rebuilds every image)
#        sudo tools/make-fixtures.sh c512 ...   (only these; README.md is left alone)
#        KEEP_WORK=1 sudo -E tools/make-fixtures.sh ...   (keep the raw images in /tmp)
#
# Needs root, FUSE, Debian's ntfs-3g, sleuthkit, perl, xz.  If the faketime
# package is installed, ntfs-3g runs with a frozen clock so the timestamps
# (and the images) come out the same on every run.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT=$ROOT/tests/fixtures
ALL_IMAGES=(sample c512 c64k c2m s4096 fragmft nolabel compressed attrlist mftlist big paths)
FIXED_TIME='2024-05-06 07:08:09'      # ntfs-3g's frozen clock (UTC)
FILE_TIME_BASE=1262347200             # 2010-01-01 12:00 UTC: first per-file mtime
FAKETIME_LIB=
for f in /usr/lib/*/faketime/libfaketime.so.1; do
    if [[ -e $f ]]; then FAKETIME_LIB=$f; fi
done

die() { echo "make-fixtures: $*" >&2; exit 1; }
warn() { echo "make-fixtures: warning: $*" >&2; }
say() { echo "== $*" >&2; }

# ---------------------------------------------------------------- content --

# gen_data SEED SIZE [BLOCKSEED]: SIZE bytes on stdout.  A 64 KiB block of
# xorshift32 bytes seeded from BLOCKSEED (default SEED) repeats through the
# file, and each 512-byte chunk starts with a 32-byte stamp
# "SEED OFFSET-in-hex\n", so every chunk of every file is different (a
# misplaced cluster changes the sha256) while xz still packs a file into
# about 64 KiB, and files sharing a BLOCKSEED into next to nothing.
GEN_DATA='
use strict; use warnings;
my ($seed, $size, $blockseed) = @ARGV;
my $h = 2166136261;
$h = (($h ^ $_) * 16777619) & 0xFFFFFFFF for unpack "C*", $blockseed // $seed;
$h ||= 1;
my $block = "";
for (1 .. 16384) {
    $h ^= ($h << 13) & 0xFFFFFFFF; $h ^= $h >> 17; $h ^= ($h << 5) & 0xFFFFFFFF;
    $block .= pack "V", $h;
}
binmode STDOUT;
for (my $o = 0; $o < $size; $o += 512) {
    my $chunk = sprintf("%-15.15s %15x\n", $seed, $o) . substr($block, $o % 65536 + 32, 480);
    print substr($chunk, 0, $size - $o < 512 ? $size - $o : 512);
}'
gen_data() { perl -e "$GEN_DATA" "$@"; }

# gen_text SEED SIZE: SIZE bytes of numbered text lines mentioning SEED.
GEN_TEXT='
my ($seed, $size) = @ARGV;
my ($s, $n) = ("", 1);
$s .= sprintf("%s line %03d: the quick brown fox jumps over the lazy dog\n", $seed, $n++)
    while length($s) < $size;
print substr($s, 0, $size);'
gen_text() { perl -e "$GEN_TEXT" "$1" "$2"; }

# set_xattr PATH NAME VALUE (no need for the attr package).  ntfs-3g maps
# user.X to the named data stream X and system.ntfs_dos_name to the 8.3 name.
set_xattr() {
    perl -e 'require "syscall.ph"; my ($p, $n, $v) = @ARGV;
             syscall(&SYS_setxattr, $p, $n, $v, length($v), 0) == 0 or die "setxattr $n: $!\n"' "$@"
}

# set_compress_flag DIR: mark DIR for compression: the compressed bit (0x800)
# of its Windows attributes, which ntfs-3g shows as system.ntfs_attrib_be.
# With the compression mount option, files created in DIR are compressed.
set_compress_flag() {
    perl -e 'require "syscall.ph"; my $p = $ARGV[0]; my $n = "system.ntfs_attrib_be"; my $v = "\0" x 4;
             syscall(&SYS_getxattr, $p, $n, $v, 4) == 4 or die "getxattr: $!\n";
             $v = pack "N", unpack("N", $v) | 0x800;
             syscall(&SYS_setxattr, $p, $n, $v, 4, 0) == 0 or die "setxattr: $!\n"' "$1"
}

# GEN_FILES MNT DIR COUNT SIZE BLOCKSEED: COUNT files DIR/hNNNN.bin of SIZE
# bytes in one go, each as gen_data would write it with its path as the seed.
GEN_FILES='
use strict; use warnings;
my ($mnt, $dir, $count, $size, $blockseed) = @ARGV;
my $h = 2166136261;
$h = (($h ^ $_) * 16777619) & 0xFFFFFFFF for unpack "C*", $blockseed;
$h ||= 1;
my $block = "";
for (1 .. 16384) {
    $h ^= ($h << 13) & 0xFFFFFFFF; $h ^= $h >> 17; $h ^= ($h << 5) & 0xFFFFFFFF;
    $block .= pack "V", $h;
}
for my $i (0 .. $count - 1) {
    my $name = sprintf "%s/h%04d.bin", $dir, $i;
    open my $fh, ">:raw", "$mnt/$name" or die "$name: $!\n";
    for (my $o = 0; $o < $size; $o += 512) {
        my $chunk = sprintf("%-15.15s %15x\n", $name, $o) . substr($block, $o % 65536 + 32, 480);
        print $fh substr($chunk, 0, $size - $o < 512 ? $size - $o : 512);
    }
    close $fh or die "$name: $!\n";
}'

# ----------------------------------------------------------- mount/unmount --

# MOUNT_OPTS: extra ntfs-3g options for the current image (new_image clears it).
NTFS_PID=
MOUNT_OPTS=
mount_img() {
    mkdir -p "$MNT"
    local pre=()
    [[ -n $FAKETIME_LIB ]] && pre=(env TZ=UTC LD_PRELOAD="$FAKETIME_LIB" FAKETIME="$FIXED_TIME")
    "${pre[@]}" ntfs-3g -o "no_detach${MOUNT_OPTS:+,$MOUNT_OPTS}" "$IMG" "$MNT" </dev/null >/dev/null 2>>"$WORK/ntfs-3g.log" &
    NTFS_PID=$!
    local i
    for i in $(seq 100); do
        mountpoint -q "$MNT" && return 0
        kill -0 "$NTFS_PID" 2>/dev/null || break
        sleep 0.1
    done
    cat "$WORK/ntfs-3g.log" >&2
    die "could not mount $IMG"
}

umount_img() {
    sync
    umount "$MNT"
    wait "$NTFS_PID" || die "ntfs-3g exited with an error for $IMG"
    NTFS_PID=
}

cleanup() {
    if [[ -n ${WORK:-} ]]; then
        if [[ -n $NTFS_PID ]]; then
            umount "$MNT" 2>/dev/null || true
            wait "$NTFS_PID" 2>/dev/null || true
        fi
        if mountpoint -q "$WORK/mnt"; then
            warn "$WORK/mnt is still mounted; leaving $WORK"
        elif [[ -n ${KEEP_WORK:-} ]]; then
            warn "kept $WORK"
        else
            rm -rf "$WORK"
        fi
    fi
}

# fill_volume FILE: write zeros to FILE until the volume is full.
fill_volume() {
    local free
    free=$(df -B4096 --output=avail "$MNT" | tail -n1)
    dd if=/dev/zero of="$MNT/$1" bs=4096 count=$((free)) status=none 2>/dev/null || true
    sync
    free=$(df -B4096 --output=avail "$MNT" | tail -n1)
    [[ $((free)) == 0 ]] || die "$IMG_NAME: $1 left $((free)) clusters free"
}

# make_holes DIR COUNT: COUNT files of two clusters under DIR, the rest of the
# volume filled (pad.bin), then every file cut to one cluster: COUNT
# one-cluster holes, one cluster apart, where anything written next must go.
# The files under DIR are not recorded one by one (DIR and pad.bin are).
make_holes() {
    local dir=$1 count=$2
    mkdir "$MNT/$dir"
    perl -e "$GEN_FILES" "$MNT" "$dir" "$count" 8192 filler
    fill_volume pad.bin
    perl -e 'my ($d, $n) = @ARGV; for (0 .. $n - 1) { truncate(sprintf("%s/h%04d.bin", $d, $_), 4096) or die "truncate: $!\n" }' \
        "$MNT/$dir" "$count"
    sync
    record "$dir" directory
    record pad.bin filler
}

# ---------------------------------------------------------------- manifest --

# Per image: M_PATHS keeps creation order; the rest is keyed by path.  An image
# may add a seventh manifest column: MANIFEST_EXTRA names it, M_EXTRA holds its
# values (- where unset).
declare -a M_PATHS
declare -A M_SIZE M_SHA M_KIND M_REC M_DEL M_EXTRA
MANIFEST_EXTRA=
MANIFEST_NOTE=

# new_image NAME BYTES [mkntfs options...]
new_image() {
    IMG_NAME=$1; IMG_BYTES=$2; shift 2
    IMG_OPTS="$*"
    IMG=$WORK/$IMG_NAME.img
    say "$IMG_NAME: mkntfs $IMG_OPTS ($IMG_BYTES bytes)"
    rm -f "$IMG"
    truncate -s "$IMG_BYTES" "$IMG"
    # -T: zero timestamps and a fixed serial and GUIDs, so the run is repeatable.
    mkntfs -F -q -T "$@" "$IMG" >"$WORK/mkntfs.log" 2>&1 || { cat "$WORK/mkntfs.log" >&2; die "mkntfs failed"; }
    M_PATHS=(); M_SIZE=(); M_SHA=(); M_KIND=(); M_REC=(); M_DEL=(); M_EXTRA=()
    MANIFEST_EXTRA=; MANIFEST_NOTE=; MOUNT_OPTS=; PACK_SPARSE=
    IMG_ABOUT=
    FILE_COUNT=0
}

# record PATH KIND: note a file or directory (relative to the volume root)
# that now exists on the mounted image.  Call it when PATH is complete; it
# then gets a fixed modification/access time of its own.
record() {
    local p=$1 kind=$2 f=$MNT/$1
    [[ -e $f ]] || die "record: $p does not exist"
    [[ -n ${M_KIND[$p]+x} ]] || M_PATHS+=("$p")
    M_KIND[$p]=$kind
    M_DEL[$p]=0
    M_REC[$p]=$(stat -c %i "$f")       # ntfs-3g's inode number is the MFT record number
    if [[ -d $f ]]; then
        M_SIZE[$p]=0; M_SHA[$p]=-
    else
        M_SIZE[$p]=$(stat -c %s "$f")
        M_SHA[$p]=$(sha256sum <"$f" | cut -d' ' -f1)
    fi
    FILE_COUNT=$((FILE_COUNT + 1))
    touch -d "@$((FILE_TIME_BASE + FILE_COUNT * 262871))" "$f"
}

# put_data PATH SIZE KIND [SEED] / put_text PATH SIZE KIND [SEED]
put_data() { gen_data "${4:-$1}" "$2" >"$MNT/$1"; record "$1" "$3"; }
put_text() { gen_text "${4:-$1}" "$2" >"$MNT/$1"; record "$1" "$3"; }

# del PATH...: rm -r, and mark PATH and everything recorded below it deleted.
del() {
    local p q
    for p in "$@"; do
        rm -r -- "${MNT:?}/$p"
        for q in "${M_PATHS[@]}"; do
            [[ $q == "$p" || $q == "$p"/* ]] && M_DEL[$q]=1
        done
    done
    return 0
}

# Names are written with C escapes: \\ for a backslash, \n, \t.
escape_name() {
    local s=${1//\\/\\\\}
    s=${s//$'\n'/\\n}
    printf '%s' "${s//$'\t'/\\t}"
}

write_manifest() {
    local p
    {
        printf '# file names use C escapes: \\n newline, \\t tab, \\\\ backslash; sha256 is - for a directory\n'
        [[ -z $MANIFEST_NOTE ]] || sed 's/^/# /' <<<"$MANIFEST_NOTE"
        if [[ -z $MANIFEST_EXTRA ]]; then
            printf 'name\tsize\tsha256\tdeleted\tkind\trecord\n'
        else
            printf 'name\tsize\tsha256\tdeleted\tkind\trecord\t%s\n' "$MANIFEST_EXTRA"
        fi
        for p in "${M_PATHS[@]}"; do
            printf '%s\t%s\t%s\t%s\t%s\t%s' "$(escape_name "$p")" "${M_SIZE[$p]}" "${M_SHA[$p]}" \
                "${M_DEL[$p]}" "${M_KIND[$p]}" "${M_REC[$p]}"
            [[ -z $MANIFEST_EXTRA ]] || printf '\t%s' "${M_EXTRA[$p]:--}"
            printf '\n'
        done
    } >"$OUT/$IMG_NAME.manifest.tsv"
}

# --------------------------------------------------------- checks, output --

# boot_fields IMG: the boot sector's geometry as "key=value" words.
boot_fields() {
    perl -e '
        open my $fh, "<:raw", $ARGV[0] or die; read $fh, my $b, 512;
        my ($bps, $spc) = unpack "x11 v C", $b;
        my ($sectors, $mft, $mirr) = unpack "x40 Q< Q< Q<", $b;
        my ($cpr, $cpi) = unpack "x64 c x3 c", $b;
        my $serial = unpack "x72 Q<", $b;
        my $sec_per_clu = $spc <= 128 ? $spc : 1 << (256 - $spc);
        my $clu = $bps * $sec_per_clu;
        my $size = sub { $_[0] > 0 ? $_[0] * $clu : 1 << -$_[0] };
        printf "bps=%d spc_byte=0x%02x spc=%d cluster=%d record=%d index=%d mft=%d mirr=%d sectors=%d serial=%016X\n",
            $bps, $spc, $sec_per_clu, $clu, $size->($cpr), $size->($cpi), $mft, $mirr, $sectors, $serial;
    ' "$1"
}

# ntfsinfo_runs REC: "lcn length" per line for the unnamed $DATA of the
# in-use record REC, read with ntfsinfo (the image must not be mounted).
ntfsinfo_runs() {
    local vcn lcn len
    ntfsinfo -v -i "$1" "$IMG" 2>/dev/null | awk '
        /^Dumping attribute/ {d = ($3 == "$DATA"); r = 0; next}
        d && /Name length:/ && $3 != 0 {d = 0}
        d && /Runlist:/ {r = 1; next}
        d && r && NF == 3 {print $1, $2, $3}' |
    while read -r vcn lcn len; do echo $((lcn)) $((len)); done
}

# record_in_use REC: does the in-use flag of REC's MFT record say so?  Reads
# the raw record; only for records in the MFT's first extent.
record_in_use() {
    perl -e 'my ($img, $off) = @ARGV; open my $fh, "<:raw", $img or die; seek $fh, $off, 0;
             read $fh, my $r, 24; die "no FILE record\n" unless substr($r, 0, 4) eq "FILE";
             exit((unpack("v", substr($r, 22, 2)) & 1) ? 0 : 1)' "$IMG" $((G_mft * G_cluster + $1 * G_record))
}

# mft_first_extent_records: how many MFT records the first $DATA run of $MFT holds.
mft_first_extent_records() {
    local len
    len=$(istat -r "$IMG" 0 | awk '/^Type: \$DATA/ {d = 1; next} d && /Starting address/ {print $(NF); exit}')
    echo $((len * G_cluster / G_record))
}

# check_with_tsk: every recorded file is where the manifest says, with the
# right allocation state, and TSK's icat reads back the recorded content.
# Kind alcut (a record whose attribute list ntfs-3g cut short) has no name
# left and only part of its content in reach: its image's check_NAME sees to it.
check_with_tsk() {
    local p rec sha
    for p in "${M_PATHS[@]}"; do
        rec=${M_REC[$p]}
        # A deleted folder whose record another file took: the record is that file's now.
        [[ ${M_KIND[$p]} == reusedfolder ]] && continue
        local st
        st=$(istat "$IMG" "$rec")
        if [[ ${M_DEL[$p]} == 1 ]]; then
            grep -q '^Not Allocated' <<<"$st" || die "$IMG_NAME: record $rec ($p) is still allocated"
        else
            grep -q '^Allocated' <<<"$st" || die "$IMG_NAME: record $rec ($p) is not allocated"
        fi
        if [[ ${M_KIND[$p]} == lostname || ${M_KIND[$p]} == alcut ]]; then
            grep -qF "Name: ${p##*/}" <<<"$st" && die "$IMG_NAME: record $rec still has the name ${p##*/}"
        elif [[ $p != *$'\n'* ]]; then
            grep -qF "Name: ${p##*/}" <<<"$st" || die "$IMG_NAME: record $rec has no name ${p##*/}"
        fi
        # Kinds halfreused and reused: other files took their clusters on purpose.
        [[ ${M_SHA[$p]} == - || ${M_KIND[$p]} == alcut || ${M_KIND[$p]} == halfreused || ${M_KIND[$p]} == reused ]] && continue
        sha=$(icat "$IMG" "$rec" | sha256sum | cut -d' ' -f1)
        [[ $sha == "${M_SHA[$p]}" ]] || die "$IMG_NAME: icat $rec ($p) does not match the manifest"
        if [[ ${M_DEL[$p]} == 1 && ${M_KIND[$p]} != lostname ]] && ! grep -qF -- "${p##*/}" "$OUT/$IMG_NAME.fls.txt"; then
            die "$IMG_NAME: fls does not list deleted $p"
        fi
    done
}

# load_geometry: set G_bps, G_cluster, G_record, G_mft, ... from the boot sector.
load_geometry() {
    local g k v
    g=$(boot_fields "$IMG")
    for k in bps spc_byte spc cluster record index mft mirr sectors serial; do
        v=$(tr ' ' '\n' <<<"$g" | sed -n "s/^$k=//p")
        printf -v "G_$k" '%s' "$v"
    done
}

# finish_image: unmount (unless the image's function already did), write
# manifest and oracle files, check, compress.  With PACK_SPARSE set, the
# zero-filled blocks of the image become holes first and tar stores only the
# data (GNU sparse format), so a volume of GiBs packs small; then the
# image's packed_NAME function, if any, checks the archive.
finish_image() {
    if [[ -n $NTFS_PID ]]; then umount_img; fi
    write_manifest
    load_geometry
    local label tsk=1
    label=$(ntfslabel "$IMG" 2>/dev/null | tail -n1 || true)
    if fsstat "$IMG" >"$WORK/fsstat.txt" 2>&1; then
        grep -q "Volume Serial Number: $G_serial\$" "$WORK/fsstat.txt" || die "$IMG_NAME: fsstat serial differs"
        grep -q "Sector Size: $G_bps\$" "$WORK/fsstat.txt" || die "$IMG_NAME: fsstat sector size differs"
        grep -q "Cluster Size: $G_cluster\$" "$WORK/fsstat.txt" || die "$IMG_NAME: fsstat cluster size differs"
        label=$(sed -n 's/^Volume Name: //p' "$WORK/fsstat.txt")
        istat "$IMG" 0 >"$OUT/$IMG_NAME.istat0.txt"
        fls -r -d -p "$IMG" >"$OUT/$IMG_NAME.fls.txt"
        check_with_tsk
        if declare -F "check_$IMG_NAME" >/dev/null; then "check_$IMG_NAME"; fi
    else
        tsk=0
        warn "$IMG_NAME: The Sleuth Kit cannot open it: $(head -n1 "$WORK/fsstat.txt")"
        rm -f "$OUT/$IMG_NAME.istat0.txt" "$OUT/$IMG_NAME.fls.txt"
        ntfsinfo -v -i 0 "$IMG" >"$OUT/$IMG_NAME.ntfsinfo0.txt" 2>/dev/null
        if declare -F "check_$IMG_NAME" >/dev/null; then "check_$IMG_NAME"; fi
    fi
    IMG_LABEL=$label
    local sparse=()
    if [[ -n $PACK_SPARSE ]]; then
        fallocate --dig-holes "$IMG"
        sparse=(--sparse)
    fi
    XZ_OPT='-9e -T1' tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 "${sparse[@]}" \
        -C "$WORK" -cJf "$OUT/$IMG_NAME.img.tar.xz" "$IMG_NAME.img"
    if declare -F "packed_$IMG_NAME" >/dev/null; then "packed_$IMG_NAME"; fi
    write_about "$tsk"
    say "$IMG_NAME: $(stat -c %s "$OUT/$IMG_NAME.img.tar.xz") bytes compressed"
}

# write_about TSK_OK: the image's section of README.md.
write_about() {
    local mft_runs deleted p
    if [[ $1 == 1 ]]; then
        # More than 12 runs: the first 12 and the count (all of them are in NAME.istat0.txt).
        mft_runs=$(istat -r "$IMG" 0 | awk -v name="$IMG_NAME" '/^Type: \$DATA/ {d = 1; next} /^Type:/ {d = 0}
            d && /Starting address/ {gsub(/,/, ""); if (n < 12) printf "%s%s+%s", (n ? ", " : ""), $3, $5; n++}
            END {if (n > 12) printf ", ... (%d runs in all, see %s.istat0.txt)", n, name}')
    else
        mft_runs="$(ntfsinfo_runs 0 | awk '{printf "%s%s+%s", (n++ ? ", " : ""), $1, $2}') (from ntfsinfo)"
    fi
    deleted=
    for p in "${M_PATHS[@]}"; do
        [[ ${M_DEL[$p]} == 1 ]] && deleted+="\`$(escape_name "$p")\` (${M_KIND[$p]}, ${M_SIZE[$p]} B, record ${M_REC[$p]}); "
    done
    {
        echo "### $IMG_NAME"
        echo
        echo "$IMG_ABOUT"
        echo
        echo "| fact | value |"
        echo "| --- | --- |"
        echo "| mkntfs options | \`-F -q -T $IMG_OPTS\` |"
        echo "| image size | $IMG_BYTES bytes |"
        echo "| total sectors (boot sector) | $G_sectors: one less than the image holds; the image's last sector is the backup boot sector |"
        echo "| bytes per sector | $G_bps |"
        echo "| sectors per cluster | $G_spc (boot sector byte $G_spc_byte) |"
        echo "| bytes per cluster | $G_cluster |"
        echo "| bytes per file record | $G_record |"
        echo "| bytes per index record | $G_index |"
        echo "| MFT cluster | $G_mft |"
        echo "| MFT mirror cluster | $G_mirr |"
        echo "| \$MFT \$DATA runs (cluster+length) | $mft_runs |"
        echo "| serial (as fsstat prints it) | $G_serial |"
        echo "| label | ${IMG_LABEL:-(empty)} |"
        echo "| deleted | ${deleted%; } |"
        echo
    } >"$WORK/about-$IMG_NAME.md"
}

# ---------------------------------------------------- MFT records by hand --

# mft_record_offsets REC...: "REC OFFSET" per record, where it lies in the
# image, through the runs of $MFT's $DATA (image unmounted, geometry loaded).
mft_record_offsets() {
    runs_of 0 | perl -e '
        my ($cluster, $size, @records) = @ARGV;
        my @runs = map { [split] } <STDIN>;
        for my $r (@records) {
            my ($byte, $start, $at) = ($r * $size, 0);
            for my $run (@runs) {
                my $bytes = $run->[1] * $cluster;
                if ($byte < $start + $bytes) {
                    die "record $r is not on the volume\n" if $run->[0] eq "X";
                    $at = $run->[0] * $cluster + $byte - $start;
                    last;
                }
                $start += $bytes;
            }
            defined $at or die "record $r lies past the MFT\n";
            print "$r $at\n";
        }' "$G_cluster" "$G_record" "$@"
}

# record_shas OFFSETS RECS...: "REC SHA" of each record's bytes on $IMG, where the file
# OFFSETS (mft_record_offsets' "REC OFFSET" lines, kept from before a change) puts it.
record_shas() {
    local offsets=$1 rec at
    shift
    for rec in "$@"; do
        at=$(grep "^$rec " "$offsets" | cut -d' ' -f2)
        echo "$rec $(dd if="$IMG" bs=1 skip="$at" count="$G_record" status=none | sha256sum | cut -d' ' -f1)"
    done
}

# pack_formatted_image: for an image whose manifest's last column is survives (written
# already), the `fls -r -d -p` listing and the compressed image beside it, and how many
# records survive; with KEEP_WORK, a copy of the image in /tmp.
pack_formatted_image() {
    fls -r -d -p "$IMG" >"$OUT/$IMG_NAME.fls.txt" || true
    XZ_OPT='-9e -T1' tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 \
        -C "$WORK" -cJf "$OUT/$IMG_NAME.img.tar.xz" "$IMG_NAME.img"
    say "$IMG_NAME: $(grep -c $'\t1$' "$OUT/$IMG_NAME.manifest.tsv") of ${#M_PATHS[@]} records survive;" \
        "$(stat -c %s "$OUT/$IMG_NAME.img.tar.xz") bytes compressed"
    if [[ -n ${KEEP_WORK:-} ]]; then cp "$IMG" "/tmp/$IMG_NAME.img"; fi
}

# extension_records REC: the other records that REC's attribute list names.
extension_records() {
    istat "$IMG" "$1" | awk -v base="$1" '
        /^\$ATTRIBUTE_LIST Attribute Values:/ {a = 1; next}
        a && !/MFT Entry:/ {a = 0}
        a {for (i = 1; i < NF; i++) if ($i == "Entry:" && $(i + 1) != base && !seen[$(i + 1)]++) print $(i + 1)}'
}

# attr_list_entry REC TYPE: the record that REC's attribute list names for the
# first attribute of TYPE (decimal), e.g. 48 for $FILE_NAME.
attr_list_entry() {
    istat "$IMG" "$1" | awk -v type="$2" '
        /^\$ATTRIBUTE_LIST Attribute Values:/ {a = 1; next}
        a && !/MFT Entry:/ {a = 0}
        a && !found && $2 ~ "^" type "-" {for (i = 1; i < NF; i++) if ($i == "Entry:") {print $(i + 1); found = 1}}'
}

# keep_records REC: save REC's MFT record and its extension records (image
# unmounted), for restore_records once ntfs-3g has deleted the file.
#
# Why: when ntfs-3g deletes a file that has an attribute list, it removes the
# last $FILE_NAME and shortens the attribute list by its entry without
# rewriting the list's cluster, so the deleted record has no name and its
# list, cut at the new length, loses its last entry.  Windows leaves a deleted
# file's records whole; restore_records makes them so.
SAVED_RECORDS=()
keep_records() {
    local rec at
    while read -r rec at; do
        dd if="$IMG" of="$WORK/record-$rec" bs="$G_record" count=1 iflag=skip_bytes skip="$at" status=none
        SAVED_RECORDS+=("$rec:$at")
    done < <(mft_record_offsets "$1" $(extension_records "$1"))
}

# restore_records: write the saved records back as those of a deleted file:
# as they were, with the in-use flag cleared and the sequence number one up
# (what ntfs-3g itself changes when it frees a record).
restore_records() {
    local e
    for e in "${SAVED_RECORDS[@]}"; do
        perl -e '
            my ($img, $saved, $at) = @ARGV;
            open my $in, "<:raw", $saved or die "$saved: $!\n"; local $/; my $r = <$in>;
            my ($seq, $flags) = unpack "x16 v x4 v", $r;
            substr($r, 16, 2) = pack "v", ($seq + 1) & 0xFFFF;
            substr($r, 22, 2) = pack "v", $flags & ~1;
            open my $out, "+<:raw", $img or die "$img: $!\n";
            seek $out, $at, 0 or die; print $out $r or die; close $out or die "$img: $!\n"' \
            "$IMG" "$WORK/record-${e%%:*}" "${e#*:}"
    done
    SAVED_RECORDS=()
}

# ------------------------------------------------------------------ images --

image_sample() {
    new_image sample $((8 * 1024 * 1024)) -c 4096 -L BREVINOR
    mount_img
    # Live files first, so they sit at the start of the data area.
    put_text README.txt 230 resident
    mkdir "$MNT/Documents"
    put_data Documents/report.bin 40000 nonresident
    record Documents directory

    # Holes for the fragmented file: 24 fillers of 8 clusters, the rest of
    # the volume padded.  Cutting fillers 12-23 to 4 clusters opens holes for
    # the first 160 KiB of the file; then cutting fillers 0-11 opens holes at
    # lower clusters, and the rest of the file, appended, goes on past its
    # last cluster and wraps around to them: its runs jump back.
    mkdir "$MNT/fill"
    local i
    for i in $(seq -w 0 23); do gen_data "fill$i" 32768 filler >"$MNT/fill/f$i.bin"; done
    : >"$MNT/fragmented.bin"              # take its MFT record while there is room
    fill_volume pad.bin
    for i in $(seq 12 23); do truncate -s 16384 "$MNT/fill/f$i.bin"; done
    sync
    gen_data fragmented.bin 300000 >"$WORK/fragmented.bin"
    head -c 163840 "$WORK/fragmented.bin" >"$MNT/fragmented.bin"
    sync
    for i in $(seq -w 0 11); do truncate -s 16384 "$MNT/fill/f$i.bin"; done
    sync
    tail -c +163841 "$WORK/fragmented.bin" >>"$MNT/fragmented.bin"
    record fragmented.bin fragmented
    truncate -s 0 "$MNT/pad.bin"
    sync
    for i in $(seq -w 0 23); do record "fill/f$i.bin" filler; done
    record fill directory
    record pad.bin filler

    # A file whose clusters past its initialized size hold stale bytes: write
    # it, put junk right behind it, free the junk (truncate: no deleted
    # record), then let ntfsfallocate extend the file over the junk without
    # initializing it.
    put_data uninit.bin 10000 nonresident
    gen_data junk 200000 filler >"$MNT/junk.bin"
    sync
    truncate -s 0 "$MNT/junk.bin"
    umount_img
    ntfsfallocate -o 10000 -l 90000 "$IMG" /uninit.bin >/dev/null 2>&1 || die "ntfsfallocate failed"
    mount_img
    record uninit.bin uninit
    record junk.bin filler

    # Files to delete.
    put_text notes.txt 300 resident
    : >"$MNT/empty.dat"; record empty.dat empty
    put_data big.bin $((2621440 + 123)) large
    truncate -s $((1048576 + 1000)) "$MNT/sparse.bin"
    gen_data sparse-a 8192 | dd of="$MNT/sparse.bin" bs=4096 seek=64 conv=notrunc status=none
    gen_data sparse-b 4096 | dd of="$MNT/sparse.bin" bs=4096 seek=175 conv=notrunc status=none
    record sparse.bin sparse
    put_data 'Été 2010.txt' 5000 unicode
    put_text '日本語.txt' 120 unicode
    put_data '😀 smile.txt' 2000 unicode
    put_text $'line1\nline2.txt' 90 newline
    put_text 'Long File Name Example.txt' 400 dosname
    set_xattr "$MNT/Long File Name Example.txt" system.ntfs_dos_name 'LONGFI~1.TXT'
    record 'Long File Name Example.txt' dosname
    put_text with-stream.txt 150 ads
    set_xattr "$MNT/with-stream.txt" user.secret 'text of the named stream "secret"'
    record with-stream.txt ads
    put_text 'Live Long Name.txt' 100 dosname
    set_xattr "$MNT/Live Long Name.txt" system.ntfs_dos_name 'LIVELO~1.TXT'
    record 'Live Long Name.txt' dosname
    # Unlinking one of two names removes that $FILE_NAME from the record, so
    # only the name unlinked last (link-b.txt) survives in the deleted record.
    put_text link-a.txt 200 lostname
    ln "$MNT/link-a.txt" "$MNT/Documents/link-b.txt"
    record Documents/link-b.txt hardlink
    mkdir -p "$MNT/OldDir/Sub"
    put_text OldDir/inside.txt 180 indir
    put_data OldDir/Sub/deep.bin 20000 indir
    record OldDir/Sub directory
    record OldDir directory
    record Documents directory
    put_text keep.txt 100 resident
    sync
    del notes.txt empty.dat big.bin fragmented.bin sparse.bin uninit.bin 'Été 2010.txt' '日本語.txt' \
        '😀 smile.txt' $'line1\nline2.txt' 'Long File Name Example.txt' with-stream.txt \
        link-a.txt Documents/link-b.txt OldDir
    IMG_ABOUT="The bundled sample.  Deleted: a resident text file, an empty file, a 2.5 MiB file, a
fragmented file (filled into 4-cluster holes left by the fillers under fill/, see its runs with
\`istat -r\`), a sparse file (two data runs among sparse runs, initialized size < size), a file
whose clusters past the initialized size (10000) hold stale bytes of a former junk.bin (its
content is 10000 data bytes then zeros), accented/CJK/emoji names, a name with a newline (fls
shows it as \`^\`), a file that had the DOS name LONGFI~1.TXT (ntfs-3g drops the DOS
\$FILE_NAME when it unlinks; the deleted record keeps only the long name), a file with a named
stream \`secret\` (content: \`text of the named stream \"secret\"\`; the manifest hash is of the
unnamed stream), a file with two hard links (link-a.txt, Documents/link-b.txt: one record, two
lines; unlinking a name removes its \$FILE_NAME, so the deleted record only names
Documents/link-b.txt, and link-a.txt is kind lostname), and the directory OldDir with
OldDir/inside.txt and OldDir/Sub/deep.bin.  Live: README.txt, keep.txt, Documents/report.bin,
Live Long Name.txt (with both names, LIVELO~1.TXT being the DOS one), the fillers, pad.bin and
junk.bin (both truncated to 0).  big.bin happens to be in two runs."
    finish_image
}

# runs_of REC: "lcn length" per line for the unnamed $DATA of record REC.
runs_of() {
    istat -r "$IMG" "$1" | awk '/^Type: \$DATA \(128-[0-9]+\)   Name: N\/A/ {d = 1; next} /^Type:/ {d = 0}
        d && /Starting address/ {gsub(/,/, ""); print $3, $5}'
}

check_sample() {
    local rec=${M_REC[fragmented.bin]} n back=0 prev=-1 lcn len
    n=$(runs_of "$rec" | wc -l)
    [[ $n -ge 3 ]] || die "sample: fragmented.bin has only $n runs"
    while read -r lcn len; do
        [[ $prev -ge 0 && $lcn -lt $prev ]] && back=1
        prev=$((lcn + len))
    done < <(runs_of "$rec")
    [[ $back == 1 ]] || die "sample: no run of fragmented.bin goes backwards"
    # uninit.bin: the cluster after the initialized part must hold junk.
    read -r lcn len < <(runs_of "${M_REC[uninit.bin]}")
    [[ $len -eq 25 ]] || die "sample: uninit.bin is not one run of 25 clusters"
    local stale
    stale=$(dd if="$IMG" bs=4096 skip=$((lcn + 3)) count=1 status=none | tr -d '\0' | wc -c)
    [[ $stale -gt 0 ]] || die "sample: uninit.bin's clusters past its initialized size are zeros"
    istat "$IMG" "${M_REC[uninit.bin]}" | grep -q 'size: 100000  init_size: 10000' ||
        die "sample: uninit.bin's initialized size changed"
}

image_c512() {
    new_image c512 $((3 * 1024 * 1024)) -c 512 -L BREVINOR
    mount_img
    put_text keep.txt 200 resident
    put_text small.txt 300 resident
    put_data medium.bin $((100 * 1024 + 7)) nonresident
    : >"$MNT/empty.txt"; record empty.txt empty
    del small.txt medium.bin empty.txt
    IMG_ABOUT="512-byte clusters (one sector each, two per file record).  Deleted: a resident
text file, a 100 KiB + 7 byte file, an empty file.  Live: keep.txt."
    finish_image
}

image_c64k() {
    new_image c64k $((8 * 1024 * 1024)) -c 65536 -L BREVINOR
    mount_img
    put_data keep.bin 100000 nonresident
    put_text tiny.txt 250 resident
    put_data one-mib.bin $((1048576 + 1234)) large
    put_data two-clusters.bin 70000 nonresident
    : >"$MNT/empty.bin"; record empty.bin empty
    del tiny.txt one-mib.bin two-clusters.bin empty.bin
    IMG_ABOUT="64 KiB clusters (128 sectors per cluster: the boot sector byte is 0x80).  Deleted:
a resident file, a 1 MiB + 1234 byte file, a 70000 byte file (2 clusters), an empty file.
Live: keep.bin."
    finish_image
}

image_c2m() {
    # mkntfs accepts 23 MiB and up with 2 MiB clusters, but leaves no free
    # cluster below 26 MiB; 32 MiB leaves four.
    new_image c2m $((32 * 1024 * 1024)) -c 2097152 -L BREVINOR
    mount_img
    put_text keep.txt 120 resident
    put_text tiny.txt 200 resident
    put_data three-mib.bin $((3 * 1048576 + 5)) large
    : >"$MNT/empty.bin"; record empty.bin empty
    # TSK cannot read this volume: note the runs now, to check the clusters
    # and the records by hand after the files are deleted.
    umount_img
    C2M_RUNS=$(ntfsinfo_runs "${M_REC[three-mib.bin]}")
    mount_img
    del tiny.txt three-mib.bin empty.bin
    IMG_ABOUT="2 MiB clusters: the sectors-per-cluster byte is 0xF4, meaning 2^(256-0xF4) = 4096
sectors.  The Sleuth Kit 4.11 cannot open this volume (\"Cannot determine file system
type\"), so there are no istat0/fls files for it; c2m.ntfsinfo0.txt has \`ntfsinfo -v -i 0\`
instead.  The script checked the in-use flags of the records by hand, and the clusters of
three-mib.bin (runs taken with ntfsinfo before deletion) against the manifest.  Deleted: a resident file, a
3 MiB + 5 byte file (2 clusters), an empty file.  Live: keep.txt."
    finish_image
}

check_c2m() {
    local p lcn len sha
    for p in "${M_PATHS[@]}"; do
        if record_in_use "${M_REC[$p]}"; then
            [[ ${M_DEL[$p]} == 0 ]] || die "c2m: record ${M_REC[$p]} ($p) is still in use"
        else
            [[ ${M_DEL[$p]} == 1 ]] || die "c2m: record ${M_REC[$p]} ($p) is not in use"
        fi
    done
    [[ $(awk '{n += $2} END {print n}' <<<"$C2M_RUNS") == 2 ]] || die "c2m: three-mib.bin does not have 2 clusters"
    while read -r lcn len; do
        dd if="$IMG" bs="$G_cluster" skip="$lcn" count="$len" status=none
    done <<<"$C2M_RUNS" >"$WORK/clusters"
    sha=$(head -c "${M_SIZE[three-mib.bin]}" "$WORK/clusters" | sha256sum | cut -d' ' -f1)
    [[ $sha == "${M_SHA[three-mib.bin]}" ]] || die "c2m: three-mib.bin's clusters changed"
}

image_s4096() {
    new_image s4096 $((4 * 1024 * 1024)) -s 4096 -L BREVINOR
    mount_img
    put_text keep.txt 100 resident
    put_text resident3k.txt 3000 resident
    put_data data.bin $((200 * 1024 + 1)) nonresident
    : >"$MNT/empty.txt"; record empty.txt empty
    del resident3k.txt data.bin empty.txt
    IMG_ABOUT="4096-byte sectors; mkntfs then makes the file records 4096 bytes too (the update
sequence array still protects every 512 bytes), so a 3000 byte file is resident.  Deleted:
resident3k.txt (resident, would not fit a 1 KiB record), a 200 KiB + 1 byte file, an empty
file.  Live: keep.txt."
    finish_image
}

image_fragmft() {
    new_image fragmft $((4 * 1024 * 1024)) -c 4096 -L BREVINOR
    mount_img
    # Fill the whole volume, the MFT zone included, so the MFT cannot grow
    # in place; then open holes by cutting every other filler in half.
    mkdir "$MNT/fill"
    local i
    for i in $(seq -w 0 39); do gen_data "mfill$i" 32768 filler >"$MNT/fill/m$i.bin"; done
    fill_volume pad.bin
    for i in $(seq -w 0 2 39); do truncate -s 16384 "$MNT/fill/m$i.bin"; done
    sync
    for i in $(seq -w 0 39); do record "fill/m$i.bin" filler; done
    record fill directory
    record pad.bin filler
    # Many small files make the MFT grow into the holes.
    mkdir "$MNT/many"
    for i in $(seq -w 0 149); do gen_text "small$i" 60 >"$MNT/many/s$i.txt"; done
    sync
    for i in $(seq -w 0 149); do record "many/s$i.txt" resident; done
    record many directory
    # A non-resident file too, in a last record: make room for its data first.
    truncate -s $((32768 * 4)) "$MNT/pad.bin"
    record pad.bin filler
    put_data late.bin 30000 nonresident
    sync
    umount_img
    # Which records lie outside the MFT's first extent?
    G_cluster=$(boot_fields "$IMG" | sed 's/.* cluster=\([0-9]*\).*/\1/')
    G_record=$(boot_fields "$IMG" | sed 's/.* record=\([0-9]*\).*/\1/')
    local first p n=0
    first=$(mft_first_extent_records)
    mount_img
    local victims=()
    for p in many/s010.txt many/s075.txt many/s076.txt many/s149.txt late.bin; do
        [[ ${M_REC[$p]} -ge $first ]] || die "fragmft: $p (record ${M_REC[$p]}) lies in the first MFT extent (< $first)"
        M_KIND[$p]=mft2
        victims+=("$p")
        n=$((n + 1))
    done
    del "${victims[@]}"
    IMG_ABOUT="A fragmented MFT.  The volume was filled completely (MFT zone included), every
other filler under fill/ cut to half, then 150 small resident files created under many/: the
MFT grew into the holes, so \$MFT's \$DATA has several runs.  Deleted (kind mft2, all with
records outside the first MFT extent): many/s010.txt, many/s075.txt, many/s076.txt,
many/s149.txt (resident) and late.bin (30000 bytes, non-resident)."
    finish_image
}

image_nolabel() {
    new_image nolabel $((2 * 1024 * 1024))
    mount_img
    put_text lonely.txt 150 resident
    del lonely.txt
    IMG_ABOUT="The smallest volume mkntfs makes with default options and no -L: empty volume
label.  Deleted: lonely.txt (resident).  No live files."
    finish_image
}

# NTFS compression (4 KiB clusters: 16-cluster, 64 KiB compression units).
image_compressed() {
    new_image compressed $((8 * 1024 * 1024)) -c 4096 -L BREVINOR
    MOUNT_OPTS=compression
    mount_img
    mkdir "$MNT/packed"
    set_compress_flag "$MNT/packed"
    put_text packed/keep.txt 150000 compressed
    put_text packed/text.txt 262144 compressed
    put_data packed/random.bin 200000 compfull
    # Text, a unit of zeros, text, text then zeros, and a last part-unit of text.
    {
        gen_text mixed-a 65536
        head -c 65536 /dev/zero
        gen_text mixed-b 65536
        gen_text mixed-c 20000
        head -c 45536 /dev/zero
        gen_text mixed-d 37889
    } >"$MNT/packed/mixed.bin"
    record packed/mixed.bin compsparse
    put_text packed/tail.txt 100000 comptail
    put_text packed/tiny.txt 300 resident
    record packed directory
    sync
    del packed/text.txt packed/random.bin packed/mixed.bin packed/tail.txt packed/tiny.txt
    IMG_ABOUT="NTFS compression: ntfs-3g mounted with \`-o compression\`, the folder packed/
marked compressed (attribute 0x800), 4 KiB clusters, so 16-cluster (64 KiB) compression units.
A unit whose LZNT1 stream needs fewer clusters than the unit holds is stored in those clusters
followed by sparse ones; a unit that does not compress is stored in full; a unit of zeros is
all sparse.  ntfs-3g allocates whole units (allocated size a multiple of 64 KiB, the last unit's
sparse clusters included; \`istat -r\` lists the runs only up to the file's size).  Deleted:
packed/text.txt (262144 bytes of text: four units of 2 clusters each), packed/random.bin
(200000 bytes: three units stored in full, then a last part-unit of 3392 bytes stored in one
cluster as LZNT1 whose one chunk is marked compressed but is larger than its 3392 bytes),
packed/mixed.bin (units: text; zeros, all sparse; text; 20000
bytes of text then zeros, in one cluster; 37889 bytes of text), packed/tail.txt (100000 bytes:
its second unit holds 34464, ending inside a 4096-byte chunk), packed/tiny.txt (300 bytes,
resident, so not compressed).  Live: packed/keep.txt (compressed).  compressed.units.tsv lists
every unit stored as LZNT1 (first cluster, clusters stored, bytes of the file in it, SHA-256 of
those bytes cut from icat's output), for the decompressor's tests."
    finish_image
}

# vcn_lcns REC: one line per VCN of REC's unnamed $DATA: its LCN, or X.
vcn_lcns() {
    runs_of "$1" | while read -r lcn len; do
        if [[ $lcn == X ]]; then
            awk -v n="$len" 'BEGIN {for (i = 0; i < n; i++) print "X"}'
        else
            seq "$lcn" $((lcn + len - 1))
        fi
    done
}

check_compressed() {
    local p rec kind runs sparse
    for p in "${M_PATHS[@]}"; do
        kind=${M_KIND[$p]}
        rec=${M_REC[$p]}
        case $kind in
        compressed | compfull | compsparse | comptail)
            grep -q 'Non-Resident, Compressed' <<<"$(istat "$IMG" "$rec")" || die "compressed: $p is not compressed" ;;
        resident)
            grep -qE '^Type: \$DATA .*Name: N/A   Resident' <<<"$(istat "$IMG" "$rec")" || die "compressed: $p is not resident" ;;
        esac
    done
    runs=$(runs_of "${M_REC[packed/random.bin]}")
    [[ $(head -n1 <<<"$runs" | cut -d' ' -f2) -ge 48 ]] || die "compressed: random.bin's units are not stored in full"
    sparse=$(awk '$1 == "X" && $2 >= 16' <<<"$(runs_of "${M_REC[packed/mixed.bin]}")" | wc -l)
    [[ $sparse -ge 1 ]] || die "compressed: mixed.bin has no unit of zeros"
    write_compressed_units
}

# write_compressed_units: compressed.units.tsv, one line per compression unit
# stored as LZNT1 (fewer than 16 clusters on the volume) of every recorded
# compressed file: where its clusters are and what icat gives for it.
write_compressed_units() {
    local p rec unit size bytes first count sha
    {
        printf '# Compression units of the compressed image stored as LZNT1 streams: 16-cluster units,\n'
        printf '# 4096-byte clusters; the stored clusters are contiguous.  bytes: how many bytes of the file\n'
        printf '# the unit holds; sha256: of those bytes, cut from `icat compressed.img RECORD`.\n'
        printf 'name\trecord\tunit\tfirst_cluster\tclusters\tbytes\tsha256\n'
        for p in "${M_PATHS[@]}"; do
            case ${M_KIND[$p]} in compressed | compfull | compsparse | comptail) ;; *) continue ;; esac
            rec=${M_REC[$p]}
            size=${M_SIZE[$p]}
            icat "$IMG" "$rec" >"$WORK/plain"
            mapfile -t lcns < <(vcn_lcns "$rec")
            for ((unit = 0; unit * 65536 < size; unit++)); do
                local stored=() v
                for ((v = unit * 16; v < unit * 16 + 16 && v < ${#lcns[@]}; v++)); do
                    [[ ${lcns[v]} == X ]] || stored+=("${lcns[v]}")
                done
                count=${#stored[@]}
                ((count > 0 && count < 16)) || continue
                first=${stored[0]}
                [[ $((stored[count - 1] - first + 1)) == "$count" ]] || die "compressed: $p unit $unit is not contiguous"
                bytes=$((size - unit * 65536 < 65536 ? size - unit * 65536 : 65536))
                sha=$(dd if="$WORK/plain" iflag=skip_bytes,count_bytes skip=$((unit * 65536)) count="$bytes" status=none |
                    sha256sum | cut -d' ' -f1)
                printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$p" "$rec" "$unit" "$first" "$count" "$bytes" "$sha"
            done
        done
    } >"$OUT/compressed.units.tsv"
}

# Fragmented files whose runs fill several MFT records: the base record holds an
# $ATTRIBUTE_LIST, the runs go on in extension records.
image_attrlist() {
    new_image attrlist $((24 * 1024 * 1024)) -c 4096 -L BREVINOR
    MANIFEST_EXTRA=extension_records
    mount_img
    put_text keep.txt 100 resident
    # Their records first, while the MFT has room next to the others.
    : >"$MNT/frag-a.bin"
    : >"$MNT/frag-b.bin"
    : >"$MNT/frag-c.bin"
    ln "$MNT/frag-b.bin" "$MNT/frag-b-second.bin"
    make_holes fill 1800
    gen_data frag-a.bin 2800000 frag >"$MNT/frag-a.bin"
    gen_data frag-b.bin 2400000 frag >"$MNT/frag-b.bin"
    gen_data frag-c.bin 1200000 frag >"$MNT/frag-c.bin"
    sync
    record frag-a.bin extname
    record frag-b.bin attrlist
    record frag-b-second.bin lostname
    record frag-c.bin alcut
    umount_img
    load_geometry
    # ntfs-3g made room for the runs by moving $FILE_NAMEs to extension
    # records.  frag-b keeps a name in its base record: unlink the one that
    # moved (its record is then whole again) before the file is deleted.
    local rec=${M_REC[frag-b.bin]} moved
    [[ $(attr_list_entry "$rec" 48) != "$rec" ]] || die "attrlist: frag-b's first \$FILE_NAME stayed in its base record"
    moved=$(ntfsinfo -v -i "$rec" "$IMG" 2>/dev/null | awk -v base="$rec" '
        /^Dumping attribute \$FILE_NAME/ {ext = ($(NF - 1) != base); next}
        ext && /Filename:/ {sub(/^[^\047]*\047/, ""); sub(/\047$/, ""); if (!found++) print}')
    local kept
    case $moved in
    frag-b.bin) kept=frag-b-second.bin; M_KIND[frag-b.bin]=lostname; M_KIND[frag-b-second.bin]=attrlist ;;
    frag-b-second.bin) kept=frag-b.bin ;;
    *) die "attrlist: no name of frag-b moved out of its base record" ;;
    esac
    mount_img
    del "$moved"
    sync
    umount_img
    local p
    for p in frag-a.bin frag-b.bin frag-c.bin; do
        M_EXTRA[$p]=$(extension_records "${M_REC[$p]}" | paste -sd,)
    done
    M_EXTRA[frag-b-second.bin]=${M_EXTRA[frag-b.bin]}
    keep_records "${M_REC[frag-a.bin]}"
    keep_records "${M_REC[frag-b.bin]}"
    mount_img
    del frag-a.bin "$kept" frag-c.bin
    umount_img
    restore_records
    IMG_ABOUT="Deleted files fragmented into one-cluster runs (1800 one-cluster holes opened
under fill/: two-cluster files, the volume filled, each file cut to one cluster), so their runs
fill several MFT records: the base record holds a non-resident \$ATTRIBUTE_LIST, the \$DATA goes
on in extension records (the manifest's extension_records column; \`istat\` lists the
attribute list).  To make room for the runs, ntfs-3g moves \$FILE_NAME out of the base record
first.  When ntfs-3g deletes a file that has an attribute list it removes the last \$FILE_NAME
and shortens the list by that entry without rewriting the list's cluster (Windows leaves the
records whole); for frag-a.bin and frag-b.bin the script therefore wrote their records back as
they were before the deletion, with the in-use flag cleared and the sequence number one up, as
ntfs-3g does when it frees a record.  In every deleted record the attribute list and the
extension records still name the old sequence number (1), the records say 2.  Deleted:
frag-a.bin (kind extname: its only \$FILE_NAME lies in an extension record; the base record
has none), frag-b.bin and frag-b-second.bin (one record: the name that ntfs-3g had moved to an
extension record was unlinked first, kind lostname; the other, in the base record, is kind
attrlist), frag-c.bin (kind alcut: deleted by ntfs-3g and left as it is: no \$FILE_NAME, and
the attribute list, read to its recorded length, ends before the entry of the last extension
record, so the runs it leads to stop short of the file's end; icat gives only that first part,
a scan by name cannot list it).
Live: keep.txt, the files under fill/ (not in the manifest), pad.bin (zeros)."
    finish_image
}

check_attrlist() {
    local p rec ext n
    for p in frag-a.bin frag-b.bin frag-c.bin; do
        rec=${M_REC[$p]}
        n=$(tr ',' '\n' <<<"${M_EXTRA[$p]}" | wc -l)
        [[ $n -ge 2 ]] || die "attrlist: $p has only $n extension records"
    done
    rec=${M_REC[frag-a.bin]}
    ext=$(attr_list_entry "$rec" 48)
    [[ -n $ext && $ext != "$rec" ]] || die "attrlist: frag-a's \$FILE_NAME is not in an extension record"
    rec=${M_REC[frag-b.bin]}
    [[ $(attr_list_entry "$rec" 48) == "$rec" ]] || die "attrlist: frag-b's \$FILE_NAME is not in its base record"
    # frag-c: icat reaches a proper first part of the file, and no further.
    local got
    got=$(icat "$IMG" "${M_REC[frag-c.bin]}" | wc -c)
    [[ $got -gt 0 && $got -lt ${M_SIZE[frag-c.bin]} ]] || die "attrlist: icat gives $got bytes of frag-c.bin"
    cmp -s <(icat "$IMG" "${M_REC[frag-c.bin]}") <(gen_data frag-c.bin "${M_SIZE[frag-c.bin]}" frag | head -c "$got") ||
        die "attrlist: icat's part of frag-c.bin differs"
    grep -q '^Name:' <<<"$(istat "$IMG" "${M_REC[frag-c.bin]}")" && die "attrlist: frag-c.bin still has a name"
    return 0
}

# An MFT whose own runs no longer fit its record: $MFT has an $ATTRIBUTE_LIST.
image_mftlist() {
    new_image mftlist $((24 * 1024 * 1024)) -c 4096 -L BREVINOR
    MANIFEST_EXTRA=mft_data_record
    mount_img
    put_text keep.txt 100 resident
    make_holes fill 1500
    # Every record added now makes the MFT grow into the holes, a cluster at a time.
    mkdir "$MNT/many"
    local i
    for i in $(seq -w 0 1999); do gen_text_line "many/s$i.txt" >"$MNT/many/s$i.txt"; done
    sync
    record many directory
    gen_data late.bin 30000 filler >"$MNT/late.bin"
    record late.bin mftext
    sync
    declare -A inode
    local ino name
    while read -r ino name; do inode[many/$name]=$ino; done < <(ls -i1 "$MNT/many")
    umount_img
    load_geometry
    # Which record holds the piece of $MFT's $DATA that maps each record?
    local pieces
    pieces=$(ntfsinfo -v -i 0 "$IMG" 2>/dev/null | awk '
        /^Dumping attribute/ {d = ($3 == "$DATA"); if (d) rec = $(NF - 1); next}
        d && /Lowest VCN/ {print $(NF - 1), rec}' | sort -n)
    [[ $(wc -l <<<"$pieces") -ge 3 ]] || die "mftlist: \$MFT's \$DATA is not in three records or more"
    # piece_of REC...: "REC PIECE" for each record.
    piece_of() {
        printf '%s\n' "$@" | awk -v per=$((G_cluster / G_record)) '
            NR == FNR {low[n] = $1; rec[n++] = $2; next}
            {v = int($1 / per); r = ""; for (i = 0; i < n; i++) if (low[i] <= v) r = rec[i]; print $1, r}' \
            <(echo "$pieces") -
    }
    # Delete the first, the middle and the last many/ file (in record order)
    # of each later piece, and the first of record 0's.
    local -A file_of members
    local p piece rec
    for p in "${!inode[@]}"; do file_of[${inode[$p]}]=$p; done
    while read -r rec piece; do
        members[$piece]+="${file_of[$rec]} "
    done < <(piece_of $(printf '%s\n' "${inode[@]}" | sort -n))
    local victims=() list=()
    for piece in $(printf '%s\n' "${!members[@]}" | sort -n); do
        read -r -a list <<<"${members[$piece]}"
        if [[ $piece == 0 ]]; then
            victims+=("${list[0]}")
        else
            victims+=("${list[0]}" "${list[${#list[@]} / 2]}" "${list[${#list[@]} - 1]}")
        fi
    done
    mount_img
    for p in "${victims[@]}"; do record "$p" resident; done
    while read -r rec piece; do
        for p in "${M_PATHS[@]}"; do
            [[ ${M_REC[$p]} == "$rec" ]] || continue
            M_EXTRA[$p]=$piece
            [[ $piece == 0 || ${M_KIND[$p]} != resident ]] || M_KIND[$p]=mftext
        done
    done < <(piece_of $(printf '%s\n' "${M_REC[@]}" | sort -un))
    [[ ${M_EXTRA[late.bin]} != 0 ]] || die "mftlist: late.bin is mapped by the first piece of \$MFT"
    del late.bin "${victims[@]}"
    MANIFEST_NOTE="\$MFT's \$DATA, by the record holding each piece (record 0 holds the attribute list):
$(awk -v c="$G_cluster" -v r="$G_record" '{printf "  VCN %s and up (records %d and up) in record %s\n", $1, $1 * c / r, $2}' <<<"$pieces")
mft_data_record: the record whose piece of \$MFT's \$DATA maps the file's record."
    IMG_ABOUT="\$MFT has an \$ATTRIBUTE_LIST.  1500 one-cluster holes were opened under fill/ (as in
attrlist), then 2000 small files created under many/: the MFT grew into the holes a cluster at a
time, its \$DATA ran to hundreds of runs, and ntfs-3g moved the later runs, and \$MFT's own
\$FILE_NAME, into other records (\`istat mftlist.img 0\` lists the attribute list; the
manifest's comment lines say which records hold which VCNs).  Deleted: the first many/ file
(in record order) that record 0's runs map (kind resident); the first, middle and last many/
file of each later piece (kind mftext, resident); late.bin (30000 bytes, non-resident,
fragmented, kind mftext).  The manifest's mft_data_record column names the record whose
piece of \$MFT's \$DATA maps each file's record.  Live: keep.txt, the other files under many/ and fill/ (not in the
manifest), pad.bin (zeros)."
    finish_image
}

# gen_text_line SEED: one short line of text.
gen_text_line() { printf '%s: a small file that makes the MFT grow\n' "$1"; }

check_mftlist() {
    grep -q '^Type: \$ATTRIBUTE_LIST' <<<"$(istat "$IMG" 0)" || die "mftlist: \$MFT has no attribute list"
    local p n=0
    for p in "${M_PATHS[@]}"; do [[ ${M_KIND[$p]} == mftext && ${M_DEL[$p]} == 1 ]] && n=$((n + 1)); done
    [[ $n -ge 4 ]] || die "mftlist: only $n deleted files in later pieces of the MFT"
}

# More than 4 GiB: a deleted 4 GiB + 16 byte file of zeros written as data with
# marker blocks, and a deleted sparse 5 GiB file.  The raw image is 4.5 GiB, but
# mostly zeros: it is packed sparse.
BIG_MARKERS=(
    "0 4096"
    "$((1024 ** 3 + 12345)) 5000"
    "$((2 * 1024 ** 3 - 2048)) 4096"
    "$((3 * 1024 ** 3 + 7)) 3000"
    "$((4 * 1024 ** 3 - 2048)) 2064"
)
SPARSE_PIECES=(
    "$((1024 * 1024)) 65536"
    "$((3 * 1024 ** 3 - 100)) 8192"
    "$((4 * 1024 ** 3 + 512 * 1024 ** 2)) 4096"
)
image_big() {
    new_image big $((4608 * 1024 * 1024)) -c 4096 -L BREVINOR
    MOUNT_OPTS=big_writes
    PACK_SPARSE=1
    mount_img
    put_text keep.txt 100 resident
    local at len pos=0 size=$((4 * 1024 ** 3 + 16)) e
    {
        for e in "${BIG_MARKERS[@]}"; do
            read -r at len <<<"$e"
            head -c $((at - pos)) /dev/zero
            gen_data "big.bin@$at" "$len"
            pos=$((at + len))
        done
        head -c $((size - pos)) /dev/zero
    } | dd of="$MNT/big.bin" bs=1M iflag=fullblock status=none   # same writes on every run
    record big.bin big4g
    truncate -s $((5 * 1024 ** 3)) "$MNT/sparse5g.bin"
    for e in "${SPARSE_PIECES[@]}"; do
        read -r at len <<<"$e"
        gen_data "sparse5g.bin@$at" "$len" |
            dd of="$MNT/sparse5g.bin" bs=65536 iflag=fullblock seek="$at" oflag=seek_bytes conv=notrunc status=none
    done
    record sparse5g.bin sparse5g
    sync
    del big.bin sparse5g.bin
    IMG_ABOUT="Files past 4 GiB.  Deleted: big.bin, 4 GiB + 16 bytes (4294967312) of zeros
written as data (allocated clusters, not sparse), with marker blocks of gen_data at
$(for e in "${BIG_MARKERS[@]}"; do read -r at len <<<"$e"; printf '%s (%s bytes), ' "$at" "$len"; done)
the last one ending at the file's end, so a misplaced cluster changes its SHA-256; and sparse5g.bin,
5 GiB (5368709120) and sparse, with gen_data at
$(for e in "${SPARSE_PIECES[@]}"; do read -r at len <<<"$e"; printf '%s (%s bytes), ' "$at" "$len"; done)
its initialized size ending after the last piece (zeros from there).  Live: keep.txt.  The raw image is 4.5 GiB; the
script turns its zero blocks into holes (\`fallocate --dig-holes\`) and packs it with \`tar
--sparse\`, so the archive holds only the data."
    finish_image
}

check_big() {
    local runs
    runs=$(runs_of "${M_REC[big.bin]}")
    awk '$1 == "X" {exit 1}' <<<"$runs" || die "big: big.bin has sparse runs"
    [[ $(awk '{n += $2} END {print n}' <<<"$runs") == 1048577 ]] || die "big: big.bin does not have 1048577 clusters"
    grep -q 'Non-Resident, Sparse' <<<"$(istat "$IMG" "${M_REC[sparse5g.bin]}")" || die "big: sparse5g.bin is not sparse"
}

# packed_big: unpack the archive as the build does (cmake -E tar xf) and check
# that it gives the image back with its holes; note what that costs.
packed_big() {
    command -v cmake >/dev/null || { warn "big: no cmake to check the archive with"; return 0; }
    local dir=$WORK/unpack start used
    mkdir -p "$dir"
    start=$SECONDS
    (cd "$dir" && cmake -E tar xf "$OUT/big.img.tar.xz")
    [[ $((SECONDS - start)) -lt 10 ]] || die "big: unpacking took $((SECONDS - start)) s"
    cmp "$IMG" "$dir/big.img" || die "big: cmake -E tar xf does not give the image back"
    used=$(du -k "$dir/big.img" | cut -f1)
    [[ $used -lt $((512 * 1024)) ]] || die "big: the unpacked image takes $used KiB: holes lost"
    IMG_ABOUT+="  Unpacked by \`cmake -E tar xf\` (as the build does), the image keeps its
holes: it takes $((used / 1024)) MiB of disk for its 4.5 GiB, and unpacking takes about a second
(the script checks that it gives the image back, holes included, in less than 10 s)."
    rm -rf "$dir"
}

# Folder paths and conditions.  A 9-level tree with a non-ASCII folder name and
# a path over 260 characters (folders live, files deleted), a whole deleted
# folder tree, deleted folders whose records were then taken by a new file and
# a new folder (their deleted children can only end in the unknown-folder
# marker), and three deleted files whose clusters were left alone, half taken
# and wholly taken by later files.
PATHS_DEEP=(
    "Level 1 - Projects and archived documents"
    "Level 2 - Customer correspondence 2009"
    "Level 3 - Ébauches et données été"
    "Level 4 - Quarterly reports and summaries"
    "Level 5 - Drafts awaiting final approval"
    "Level 6 - Supporting spreadsheets and data"
    "Level 7 - Revisions requested by reviewers"
    "Level 8 - Older versions kept for reference"
    "Level 9 - 最終版"
)
image_paths() {
    new_image paths $((8 * 1024 * 1024)) -c 4096 -L BREVINOR
    MANIFEST_EXTRA=folder
    mount_img
    # Records are given out in order from the first free one: those that must stay in
    # use come first, then the two folders whose records are to be reused, so that after
    # the deletions and a new mount they are the lowest free records.
    mkdir "$MNT/keep"; record keep directory
    : >"$MNT/keep/taker-full.bin"
    : >"$MNT/keep/taker-half.bin"
    mkdir "$MNT/Reused by a file" "$MNT/Reused by a folder"
    mkdir "$MNT/Reused by a file/Inner"
    put_text "Reused by a file/orphan-1.txt" 150 orphan
    put_text "Reused by a file/Inner/orphan-3.txt" 160 orphan
    put_text "Reused by a folder/orphan-2.txt" 170 orphan
    record "Reused by a file/Inner" directory
    record "Reused by a file" directory
    record "Reused by a folder" directory
    M_EXTRA["Reused by a file/orphan-1.txt"]='?'
    M_EXTRA["Reused by a file/Inner/orphan-3.txt"]='?\Inner'
    M_EXTRA["Reused by a folder/orphan-2.txt"]='?'

    # The deep tree; the files in it are deleted, the folders stay.
    local p="" level
    for level in "${PATHS_DEEP[@]}"; do
        p=${p:+$p/}$level
        mkdir "$MNT/$p"
        record "$p" directory
    done
    put_text "${PATHS_DEEP[0]}/${PATHS_DEEP[1]}/${PATHS_DEEP[2]}/middle.txt" 210 deeptree
    put_data "$p/at the bottom of the tree.bin" 9000 deeptree
    local full="/$p/at the bottom of the tree.bin"
    [[ ${#full} -gt 260 ]] || die "paths: the deep path has only ${#full} characters"

    # A folder tree deleted whole.
    mkdir -p "$MNT/Gone/Sub One/Sub Two"
    put_text Gone/a.txt 120 indir
    put_text "Gone/Sub One/b.txt" 130 indir
    put_data "Gone/Sub One/Sub Two/c.bin" 20000 indir
    record "Gone/Sub One/Sub Two" directory
    record "Gone/Sub One" directory
    record Gone directory

    # Three files of 8 clusters, then the volume filled: the clusters freed from now on
    # are the only free ones, and the next data written goes into them.
    put_data untouched.bin 32768 untouched
    put_data half.bin 32768 halfreused
    put_data full.bin 32768 reused
    fill_volume pad.bin
    record pad.bin filler
    del full.bin
    gen_data taker-full.bin 32768 >"$MNT/keep/taker-full.bin"
    sync
    record keep/taker-full.bin taker
    del half.bin
    gen_data taker-half.bin 16384 >"$MNT/keep/taker-half.bin"
    sync
    record keep/taker-half.bin taker
    del untouched.bin

    del "${PATHS_DEEP[0]}/${PATHS_DEEP[1]}/${PATHS_DEEP[2]}/middle.txt" "$p/at the bottom of the tree.bin" Gone \
        "Reused by a file" "Reused by a folder"
    # A new mount starts giving out records from the first free one again.
    umount_img
    mount_img
    put_text keep/reusing-file.txt 100 reuser
    mkdir "$MNT/keep/reusing folder"
    record "keep/reusing folder" reuser
    local q
    for q in "${M_PATHS[@]}"; do
        if [[ ${M_DEL[$q]} == 1 && ${M_KIND[$q]} != directory && -z ${M_EXTRA[$q]:-} ]]; then
            local dir=${q%/*}
            [[ $dir == "$q" ]] && dir=
            dir=/$dir
            M_EXTRA[$q]=${dir//\//\\}
        fi
    done
    M_KIND["Reused by a file"]=reusedfolder
    M_KIND["Reused by a folder"]=reusedfolder
    MANIFEST_NOTE="folder: the folder path the scan shows for a deleted file, as it is (no escapes): a backslash
before each element, \"?\" first where a folder on the way cannot be trusted."
    IMG_ABOUT="Folder paths and conditions (4 KiB clusters).  The manifest's folder column gives
the folder path the scan is to show for each deleted file (a backslash before each element,
\`?\` where a folder cannot be trusted; not escaped).  Deleted: two files in a 9-level tree whose folders stay (one
folder name has accents, one is Chinese; the full path of the bottom file is over 260
characters, kind deeptree); the folder Gone with two levels of subfolders and a file in each
(kind indir; c.bin is non-resident); the folders \"Reused by a file\" (with Inner) and \"Reused
by a folder\" with their files (kind orphan): after a new mount, keep/reusing-file.txt and
keep/reusing folder (kind reuser) took their records (the two folders are kind reusedfolder), so the orphans' parent references name
records with a newer sequence number that are no folder or no deleted folder; untouched.bin,
half.bin and full.bin (8 clusters each): the volume was filled (pad.bin) before they were deleted,
so keep/taker-full.bin (8 clusters, written after full.bin was deleted) took all of full.bin's
clusters, keep/taker-half.bin (4 clusters, written after half.bin was deleted) took 4 of
half.bin's 8, and nothing took untouched.bin's (kinds untouched, halfreused, reused; the script
checks each with blkstat)."
    finish_image
}

# cluster_allocated LCN: does blkstat call the cluster allocated?
cluster_allocated() { blkstat "$IMG" "$1" | grep -q '^Allocated'; }

check_paths() {
    local p rec want lcn len taken total
    # The reusers took the records of the deleted folders.
    [[ ${M_REC[keep/reusing-file.txt]} == "${M_REC[Reused by a file]}" ]] ||
        die "paths: reusing-file.txt got record ${M_REC[keep/reusing-file.txt]}, not ${M_REC[Reused by a file]}"
    [[ ${M_REC[keep/reusing folder]} == "${M_REC[Reused by a folder]}" ]] ||
        die "paths: reusing folder got record ${M_REC[keep/reusing folder]}, not ${M_REC[Reused by a folder]}"
    # TSK sees the orphans' folders as gone too.
    for p in orphan-1.txt orphan-2.txt Inner/orphan-3.txt; do
        grep -qF "\$OrphanFiles/$p" "$OUT/paths.fls.txt" || die "paths: fls does not show $p as an orphan"
    done
    # How many clusters of each condition file are allocated now.
    for p in untouched.bin half.bin full.bin; do
        case $p in untouched.bin) want=0 ;; half.bin) want=4 ;; full.bin) want=8 ;; esac
        taken=0 total=0
        while read -r lcn len; do
            for ((c = lcn; c < lcn + len; c++)); do
                total=$((total + 1))
                cluster_allocated "$c" && taken=$((taken + 1))
            done
        done < <(runs_of "${M_REC[$p]}")
        [[ $total == 8 && $taken == "$want" ]] || die "paths: $taken of $total clusters of $p are allocated, not $want of 8"
    done
}

# -------------------------------------------------------------------- main --

write_readme() {
    {
        cat <<'EOF'
# Test fixtures: small NTFS images

Built by `tools/make-fixtures.sh` with mkntfs and ntfs-3g (FUSE); do not edit
these files by hand.  To rebuild every image (needs root, FUSE, and the Debian
packages ntfs-3g, sleuthkit, perl, xz-utils, util-linux; faketime for
repeatable timestamps; cmake to check the big image's archive; about 5 GiB
free in /tmp):

    sudo tools/make-fixtures.sh

For each image NAME:

- `NAME.img.tar.xz`: one member, `NAME.img`, the raw volume (no partition
  table).  Extract with `cmake -E tar xf NAME.img.tar.xz`.
- `NAME.manifest.tsv`: one line per file or directory the script created.
  Lines starting with `#` are comments; the first other line is the header:
  `name size sha256 deleted kind record` (tab-separated).  `name` is the path
  from the volume root, `/`-separated, UTF-8, with C escapes (`\n`, `\t`,
  `\\`).  `sha256` is that of the file's unnamed data stream as ntfs-3g read
  it back before deletion (`-` for a directory, whose size is written as 0).
  `record` is the MFT record number (ntfs-3g's inode number), checked
  against `istat`.  A file with two hard links has two lines with the same
  record.  attrlist and mftlist add a seventh column (see their sections);
  they leave out the bulk files that only shape the volume (under fill/ and
  many/) but list every deleted file.
- `NAME.istat0.txt`: `istat NAME.img 0` (the MFT's own record and runs).
- `NAME.fls.txt`: `fls -r -d -p NAME.img` (deleted names as The Sleuth Kit
  4.11 sees them).  It shows control characters in names as `^`, a named
  stream as its own line `name:stream`, and the unused reserved records
  16-23 as `$OrphanFiles/OrphanFile-16` and so on.  (Not for c2m, which TSK
  cannot open; see below.)

The script checks every image but c2m with The Sleuth Kit: each recorded
record is allocated or not as the manifest says, carries the file's name, and
`icat` on it gives the manifest's sha256 (also for the deleted files: their
clusters were not reused).  Deleting is the last thing done on a volume, so
the clusters of deleted files are intact.

What ntfs-3g leaves in a deleted record: the record's in-use flag is
cleared and its sequence number goes up by one (1 to 2 here), but
`$STANDARD_INFORMATION`, `$FILE_NAME`, `$DATA` (resident bytes, or the run
list, sizes included) and named streams stay in it.  A deleted directory's
`$INDEX_ROOT` is empty: its entries were removed one by one before it was.
When a file has several names, unlinking one removes its `$FILE_NAME` from
the record, so a deleted record keeps only the name unlinked last: a second
hard link, and a DOS 8.3 name, are gone (kinds `lostname`, `dosname`).

mkntfs runs with `-T`, so every image has the same serial number
(34F5EE1202469FF7), and the system files' timestamps are the raw value 0
(1601-01-01; TSK 4.11 prints it as 2076-11-29 08:54:34 in
`$STANDARD_INFORMATION` and as 0000-00-00 in `$FILE_NAME`).  ntfs-3g runs
with its clock frozen at 2024-05-06 07:08:09 UTC when libfaketime is
installed (then two runs of the script give byte-identical files); each
recorded file then gets its own modification and access time (`touch -d`),
so created, modified and MFT-changed times differ.

`s4096.istat0.txt` lists the MFT's clusters as 4 to 72 followed by six 0s;
the run is really 68 clusters from 4 (`istat -r`): TSK's listing is off on
4096-byte sectors.

Content: `gen_data SEED SIZE` in the script: a 64 KiB block of xorshift32
bytes seeded from the FNV-1a hash of SEED repeats through the file, and every
512-byte chunk starts with a 32-byte stamp `SEED OFFSET\n` (offset in hex),
so no two chunks of any file are equal.  Text files are numbered lines.

Kinds: `resident` (data inside the MFT record), `nonresident` (data in one
run of clusters), `empty` (0 bytes), `large` (MiBs), `fragmented` (several
runs, going back and forth), `sparse` (sparse runs, initialized size below
the size), `uninit` (allocated clusters past the initialized size hold
stale bytes; the right content there is zeros), `unicode` (non-ASCII name),
`newline` (name with a newline), `dosname` (had a second, DOS-namespace
`$FILE_NAME`; still has it if live), `ads` (has a named data stream too),
`hardlink` (a name of a file with two names), `lostname` (a name whose
`$FILE_NAME` is no longer in the deleted record: no tool can find it),
`indir` (inside a deleted directory), `mft2` (record outside the first extent
of the MFT), `directory`, `filler` (helpers used to shape the free space),
`deeptree` (in a 9-level tree of live folders), `orphan` (in a deleted folder
whose record a later file or folder took, kind `reuser`; the deleted folder
is kind `reusedfolder`), `untouched`, `halfreused`, `reused` (none, half, all
of the clusters taken since by later files, kind `taker`).
NTFS compression (image compressed): `compressed` (units stored as LZNT1 in
fewer clusters than the unit holds), `compfull` (units that do not compress,
stored in full), `compsparse` (also units of zeros, stored as nothing but
sparse clusters), `comptail` (ends inside a unit and inside a 4096-byte
chunk).  Attribute lists (image attrlist): `attrlist` (runs go on in
extension records, the name is in the base record), `extname` (the same, but
the only `$FILE_NAME` is in an extension record), `alcut` (as ntfs-3g leaves
a deleted file with an attribute list: no `$FILE_NAME`, and the list read to
its recorded length misses its last entry).  `mftext` (image mftlist: record
mapped by a piece of `$MFT`'s `$DATA` held in another MFT record).  `big4g`
and `sparse5g` (image big: sizes and offsets past 4 GiB).

`compressed.units.tsv` lists every compression unit of the compressed image
that is stored as an LZNT1 stream: the file, its record, the unit's number,
its first stored cluster and how many are stored (contiguous), how many bytes
of the file the unit holds, and their SHA-256 cut from `icat`'s output.  The
LZNT1 tests decode each one from the image.

The quickfmt image is built by `tools/make-quickformat-fixture.sh` (it uses this
script's functions): a tree of 17 folders and 269 files (resident, runs of clusters,
compressed, fragmented) written with ntfs-3g, then `mkntfs -Q` with the same cluster
size and five new files in a new folder.  Its manifest lists the old tree, with a
seventh column `survives` (1 when the record's bytes in the old MFT's place are the
same after the format and the new files); `quickfmt.fls.txt` is what TSK lists of it.

The big image is 4.5 GiB but mostly zeros: the script digs holes in it and
packs it with `tar --sparse`, and `cmake -E tar xf` (libarchive) unpacks it
with its holes, so it costs little disk (its section says how much) on a
file system with sparse files.

## Images
EOF
        local n
        for n in "${ALL_IMAGES[@]}"; do
            echo
            cat "$WORK/about-$n.md"
        done
    } >"$OUT/README.md"
}

main() {
    [[ $(id -u) == 0 ]] || die "run as root (mounts with FUSE)"
    local c
    for c in mkntfs ntfs-3g ntfsfallocate ntfslabel ntfsinfo fsstat fls istat icat perl xz tar sha256sum mountpoint; do
        command -v "$c" >/dev/null || die "missing $c"
    done
    [[ -n $FAKETIME_LIB ]] || warn "libfaketime not found: timestamps will be today's (install faketime)"
    local images=("$@")
    [[ ${#images[@]} -gt 0 ]] || images=("${ALL_IMAGES[@]}")
    WORK=$(mktemp -d /tmp/brevinor-fixtures.XXXXXX)
    MNT=$WORK/mnt
    trap cleanup EXIT
    mkdir -p "$OUT"
    local n
    for n in "${images[@]}"; do
        declare -F "image_$n" >/dev/null || die "unknown image $n"
        "image_$n"
    done
    if [[ $# -eq 0 ]]; then
        write_readme
    else
        warn "README.md not rewritten (only some images built)"
    fi
}

# Sourced with MAKE_FIXTURES_LIBRARY set, only the functions above are defined.
[[ -n ${MAKE_FIXTURES_LIBRARY:-} ]] || main "$@"
