#!/usr/bin/env bash
# The cold scan against the best direct sequential read of the MFT, in one run: the image
# is attached to a loop device with direct I/O (so its file's page cache plays no part),
# every command starts with the page cache dropped, and rounds are interleaved.
#   brevinor-cli scan --format csv /dev/loopN        (each CLI given)
#   dd iflag=direct of the MFT's extents, bs=...       (one series per block size)
# Needs root (losetup, drop_caches).
#
# Usage: bench/run-cold-scan-bench.sh IMAGE CLI [CLI...]
#   ROUNDS=5; DD_BS="1M 4M 16M 64M"
set -euo pipefail
source "$(dirname "$0")/lib.sh"

image=$1
shift
rounds=${ROUNDS:-5}
block_sizes=${DD_BS:-"1M 4M 16M 64M"}
[[ $(id -u) == 0 ]] || { echo "run as root (losetup, /proc/sys/vm/drop_caches)" >&2; exit 1; }
for tool in losetup istat fsstat dd /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (Debian packages: util-linux, sleuthkit, coreutils, time)" >&2; exit 1; }
done
work=$(mktemp -d /tmp/brevinor-cold-scan.XXXXXX)
loop=$(losetup --direct-io=on --read-only --find --show "$image")
trap 'losetup -d "$loop"; rm -rf "$work"' EXIT

mft_extents "$loop" >"$work/runs"  # byte offset and length of each
mft_bytes=$(awk '{s += $2} END {print s}' "$work/runs")
for bs in $block_sizes; do
    {
        echo "while read -r offset length; do"
        echo "  dd if='$loop' of=/dev/null bs=$bs iflag=direct,skip_bytes,count_bytes skip=\$offset count=\$length status=none"
        echo "done <'$work/runs'"
    } >"$work/dd-$bs.sh"
done

# run NAME COMMAND...: drops the page cache, then appends "wall_s cpu_s" to $work/NAME.
run() {
    local name=$1 start end
    shift
    sync
    echo 3 >/proc/sys/vm/drop_caches
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S' -o "$work/time" "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(cat "$work/time")" | awk '{printf "%.4f %.2f\n", $1 / 1e6, $2 + $3}' >>"$work/$name"
}

names=()
for ((c = 1; c <= $#; c++)); do names+=("cli$c"); done
for bs in $block_sizes; do names+=("dd-$bs"); done
for ((r = 0; r < rounds; r++)); do
    for ((c = 1; c <= $#; c++)); do run "cli$c" "${!c}" scan "$loop" --format csv; done
    for bs in $block_sizes; do run "dd-$bs" bash "$work/dd-$bs.sh"; done
done

stat_of() { awk -v c="$2" '{print $c}' "$work/$1" | median; }
echo "image: $image on $loop (direct I/O); MFT $mft_bytes bytes in $(wc -l <"$work/runs") extents; rounds: $rounds; load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-52s %9s %9s %9s\n' command "wall s" "MB/s" "cpu s"
for name in "${names[@]}"; do
    case $name in
        cli*) idx=${name#cli}; label="${!idx} scan --format csv" ;;
        dd-*) label="dd iflag=direct of the MFT's extents, bs=${name#dd-}" ;;
    esac
    wall=$(stat_of "$name" 1)
    printf '%-52s %9.3f %9.0f %9.2f\n' "$label" "$wall" "$(awk -v b="$mft_bytes" -v w="$wall" 'BEGIN {print b / w / 1e6}')" "$(stat_of "$name" 2)"
done
best_dd=$(for bs in $block_sizes; do stat_of "dd-$bs" 1; done | sort -n | head -1)
for ((c = 1; c <= $#; c++)); do
    printf '%s: cold scan wall / best direct dd wall = %.2f\n' "${!c}" "$(awk -v a="$(stat_of "cli$c" 1)" -v b="$best_dd" 'BEGIN {print a / b}')"
done
