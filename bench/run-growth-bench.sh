#!/usr/bin/env bash
# Scan time and peak memory against the MFT's record count, for brevinor-cli (csv, table,
# --sort name) and ntfsundelete -s, in one run.
#
# The images: a real volume made by bench/make-large-image.sh (BASE_FILES files on a
# volume of BASE_MIB MiB), its MFT then grown to each record count with copies of its own
# file records by bench/extend-mft.py (half of them deleted files, like the base). Images
# are kept in DIR and reused. Each image is read once before its rounds (page cache warm);
# the commands run in interleaved rounds with their output to /dev/null; medians of wall
# and CPU time, and the peak resident memory, come from /usr/bin/time.
#
# Usage: bench/run-growth-bench.sh [BREVINOR_CLI]
#   COUNTS="200000 500000 1000000 2000000 4000000"  ROUNDS=3  DIR=/var/tmp/brevinor-bench
#   BASE_FILES=20000 BASE_MIB (default: room for the largest count's MFT, 1 KiB a record,
#   and 1.8 GiB more, at least 9216; 10000000 records need 11566)
#   NTFSUNDELETE=no leaves ntfsundelete out (the rows for brevinor-cli only)
# Writes DIR/growth.tsv (count, command, wall s, cpu s, peak RSS MB, rows listed) and, when
# gnuplot is installed, DIR/growth.png.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

here=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$here/build/brevinor-cli}
counts=${COUNTS:-"200000 500000 1000000 2000000 4000000"}
rounds=${ROUNDS:-3}
dir=${DIR:-/var/tmp/brevinor-bench}
base_files=${BASE_FILES:-20000}
base=$dir/base-$base_files.img
largest=$(printf '%s\n' $counts | sort -n | tail -1)
base_mib=${BASE_MIB:-$(( largest / 1024 + 1800 > 9216 ? largest / 1024 + 1800 : 9216 ))}
with_ntfsundelete=${NTFSUNDELETE:-yes}
tools=(/usr/bin/time python3)
[[ $with_ntfsundelete == no ]] || tools+=(ntfsundelete)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (Debian packages: time, ntfs-3g, python3)" >&2; exit 1; }
done
[[ -x $cli ]] || { echo "no brevinor-cli at $cli: build it first" >&2; exit 1; }
mkdir -p "$dir"
[[ -f $base ]] || SIZE_MIB=$base_mib "$here/bench/make-large-image.sh" "$base" "$base_files"
for count in $counts; do
    image=$dir/grown-$count.img
    if [[ ! -f $image ]]; then
        cp --sparse=always "$base" "$image.partial"
        python3 "$here/bench/extend-mft.py" "$image.partial" "$count"
        mv "$image.partial" "$image"
    fi
done

work=$(mktemp -d /tmp/brevinor-growth.XXXXXX)
trap 'rm -rf "$work"' EXIT
commands=("csv:$cli scan IMAGE --format csv" "table:$cli scan IMAGE --format table"
          "sort-name:$cli scan IMAGE --format table --sort name")
[[ $with_ntfsundelete == no ]] || commands+=("ntfsundelete:ntfsundelete -s IMAGE")
names=$(for entry in "${commands[@]}"; do printf '%s ' "${entry%%:*}"; done)
for count in $counts; do
    image=$dir/grown-$count.img
    "$cli" scan "$image" --format csv >"$work/rows-$count.csv" 2>/dev/null || true  # also warms the page cache
    [[ $with_ntfsundelete == no ]] || ntfsundelete -s "$image" >/dev/null 2>&1 || true
    for ((r = 0; r < rounds; r++)); do
        for entry in "${commands[@]}"; do
            name=${entry%%:*}
            command=${entry#*:}
            # shellcheck disable=SC2086
            /usr/bin/time -f '%e %U %S %M' -o "$work/t" ${command//IMAGE/$image} >/dev/null 2>&1 || true
            cat "$work/t" >>"$work/$count.$name"
        done
    done
done

out=$dir/growth.tsv
printf 'records\tcommand\twall_s\tcpu_s\tpeak_rss_mb\trows\n' >"$out"
echo "rounds: $rounds; load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%10s %-14s %9s %9s %12s %10s\n' records command "wall s" "cpu s" "peak RSS MB" rows
for count in $counts; do
    rows=$(($(awk 'BEGIN{RS="\r\n"} END{print NR}' "$work/rows-$count.csv") - 1))
    for entry in "${commands[@]}"; do
        name=${entry%%:*}
        f=$work/$count.$name
        wall=$(awk '{print $1}' "$f" | median)
        cpu=$(awk '{print $2 + $3}' "$f" | median)
        rss=$(awk '{print $4 / 1024}' "$f" | median)
        printf '%10d %-14s %9.2f %9.2f %12.1f %10d\n' "$count" "$name" "$wall" "$cpu" "$rss" "$rows"
        printf '%d\t%s\t%s\t%s\t%s\t%d\n' "$count" "$name" "$wall" "$cpu" "$rss" "$rows" >>"$out"
    done
done
if command -v gnuplot >/dev/null; then
    gnuplot <<PLOT
set terminal pngcairo size 1000,420
set output "$dir/growth.png"
set multiplot layout 1,2
set key top left
set xlabel "MFT records"
set ylabel "wall s"
plot for [c in "$names"] "< awk -F'\t' -v c=" . c . " '\$2 == c' $out" using 1:3 with linespoints title c
set ylabel "peak RSS MB"
plot for [c in "$names"] "< awk -F'\t' -v c=" . c . " '\$2 == c' $out" using 1:5 with linespoints title c
unset multiplot
PLOT
    echo "plot: $dir/growth.png"
fi
echo "table: $out"
