#!/usr/bin/env bash
# The deep scan against a direct sequential read of the same bytes, cold, in one run: the
# image is attached to a loop device with direct I/O (its file's page cache plays no part),
# every command starts with the page cache dropped, and rounds are interleaved.
#   brevinor-cli scan --deep=all --format csv /dev/loopN   (the whole volume: the MFT scan,
#                                                          then every cluster looked through)
#   brevinor-cli scan --deep --format csv /dev/loopN       (the free clusters only)
#   dd if=/dev/loopN iflag=direct bs=16M                   (the whole volume)
# Prints the median wall and CPU time of each, the throughput over the volume's bytes and
# the deep scan's peak resident memory. Needs root (losetup, drop_caches).
#
# Usage: bench/run-deep-scan-bench.sh IMAGE CLI
#   ROUNDS=5
set -euo pipefail
source "$(dirname "$0")/lib.sh"

image=$1
cli=$2
rounds=${ROUNDS:-5}
[[ $(id -u) == 0 ]] || { echo "run as root (losetup, /proc/sys/vm/drop_caches)" >&2; exit 1; }
for tool in losetup dd /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (Debian packages: util-linux, coreutils, time)" >&2; exit 1; }
done
work=$(mktemp -d /tmp/brevinor-deep-scan.XXXXXX)
loop=$(losetup --direct-io=on --read-only --find --show "$image")
trap 'losetup -d "$loop"; rm -rf "$work"' EXIT
bytes=$(blockdev --getsize64 "$loop")

# run NAME COMMAND...: drops the page cache, then appends "wall_s cpu_s peak_rss_kb" to $work/NAME.
run() {
    local name=$1 start end
    shift
    sync
    echo 3 >/proc/sys/vm/drop_caches
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(cat "$work/time")" | awk '{printf "%.4f %.2f %d\n", $1 / 1e6, $2 + $3, $4}' >>"$work/$name"
}

for ((r = 0; r < rounds; r++)); do
    run deep-all "$cli" scan "$loop" --deep=all --format csv
    run deep-free "$cli" scan "$loop" --deep --format csv
    run dd dd if="$loop" of=/dev/null bs=16M iflag=direct status=none
done

stat_of() { awk -v c="$2" '{print $c}' "$work/$1" | median; }
echo "image: $image on $loop (direct I/O); $bytes bytes; rounds: $rounds; load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-44s %9s %9s %9s %12s\n' command "wall s" "MB/s" "cpu s" "peak RSS MB"
for name in deep-all deep-free dd; do
    case $name in
        deep-all) label="scan --deep=all --format csv" ;;
        deep-free) label="scan --deep --format csv (free clusters)" ;;
        dd) label="dd iflag=direct bs=16M (whole volume)" ;;
    esac
    wall=$(stat_of "$name" 1)
    printf '%-44s %9.3f %9.0f %9.2f %12.1f\n' "$label" "$wall" "$(awk -v b="$bytes" -v w="$wall" 'BEGIN {print b / w / 1e6}')" \
        "$(stat_of "$name" 2)" "$(awk -v k="$(stat_of "$name" 3)" 'BEGIN {print k / 1024}')"
done
printf 'dd wall / scan --deep=all wall = %.2f (the share of the direct read'"'"'s speed the deep scan reaches)\n' \
    "$(awk -v a="$(stat_of deep-all 1)" -v b="$(stat_of dd 1)" 'BEGIN {print b / a}')"
