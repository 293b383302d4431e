#!/usr/bin/env bash
# CPU time of the warm csv scan against dd of the MFT's extents, in one run: the image in
# the page cache, rounds interleaved, medians printed. CPU time is perf stat's task clock
# (user and system time of the command and every process it starts, to the microsecond);
# dd runs once per extent from a shell, as a person would read the MFT.
#
# Usage: bench/run-scan-cpu-bench.sh IMAGE CLI [CLI...]
#   ROUNDS=11; DD_BS="1M 4M 16M" (one dd series per block size)
set -euo pipefail
source "$(dirname "$0")/lib.sh"

image=$1
shift
rounds=${ROUNDS:-11}
block_sizes=${DD_BS:-"1M 4M 16M"}
for tool in perf istat fsstat dd; do
    command -v "$tool" >/dev/null || { echo "missing $tool (Debian packages: linux-perf, sleuthkit, coreutils)" >&2; exit 1; }
done
work=$(mktemp -d /tmp/brevinor-scan-cpu.XXXXXX)
trap 'rm -rf "$work"' EXIT

mft_extents "$image" >"$work/runs"  # byte offset and length of each
for bs in $block_sizes; do
    {
        echo "while read -r offset length; do"
        echo "  dd if='$image' of=/dev/null bs=$bs iflag=skip_bytes,count_bytes skip=\$offset count=\$length status=none"
        echo "done <'$work/runs'"
    } >"$work/dd-$bs.sh"
done
cat "$image" >/dev/null  # into the page cache

# run NAME COMMAND...: appends "wall_ms cpu_ms" to $work/NAME.
run() {
    local name=$1 start end
    shift
    start=$(date +%s%N)
    perf stat -x, -e task-clock -o "$work/stat" "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(awk -F, '/task-clock/ {print $1}' "$work/stat")" | awk '{printf "%.3f %.3f\n", $1 / 1000, $2}' >>"$work/$name"
}

names=()
for ((c = 1; c <= $#; c++)); do names+=("cli$c"); done
for bs in $block_sizes; do names+=("dd-$bs"); done
for ((r = 0; r < rounds; r++)); do
    for ((c = 1; c <= $#; c++)); do run "cli$c" "${!c}" scan "$image" --format csv; done
    for bs in $block_sizes; do run "dd-$bs" bash "$work/dd-$bs.sh"; done
done

stat_of() { awk -v c="$2" '{print $c}' "$work/$1" | median; }
echo "image: $image ($(wc -l <"$work/runs") MFT extents); rounds: $rounds; load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-48s %10s %10s\n' command "wall ms" "cpu ms"
for name in "${names[@]}"; do
    case $name in
        cli*) idx=${name#cli}; label="${!idx} scan --format csv" ;;
        dd-*) label="dd of the MFT's extents, bs=${name#dd-}" ;;
    esac
    printf '%-48s %10.1f %10.1f\n' "$label" "$(stat_of "$name" 1)" "$(stat_of "$name" 2)"
done
best_dd=$(for bs in $block_sizes; do stat_of "dd-$bs" 2; done | sort -n | head -1)
for ((c = 1; c <= $#; c++)); do
    printf '%s: scan cpu / least dd cpu = %.2f\n' "${!c}" "$(awk -v a="$(stat_of "cli$c" 2)" -v b="$best_dd" 'BEGIN {print a / b}')"
done
