#!/usr/bin/env bash
# Times the window's scan against the command-line tool's CSV scan of the same image, in
# one run with the image in the page cache, and the window's sort of many rows by name:
#   brevinor-cli scan --format csv    the streaming scan (the yardstick)
#   brevinor --bench-scan IMAGE       the window's "Scan Drive", from the click until every
#                                     row is in the grid (offscreen; boxes go to stderr)
#   brevinor --bench-sort COUNT       sorting COUNT made-up rows by name and back
#   brevinor --bench-rows IMAGE NAME LOCATION
#                                     the window's scan, then sorting its rows by name and
#                                     by location and searching for NAME and for LOCATION
#                                     (when SEARCH_NAME and SEARCH_LOCATION are given)
# and, when BEFORE names an older build of the window program, the same for it, so a
# change is measured against what it replaces in the same run. Rounds are interleaved;
# medians of wall time and CPU time (user + system) and the peak resident memory
# (/usr/bin/time -v) are printed.
#
# Usage: bench/run-window-bench.sh [IMAGE] [BUILD_DIR]
#   IMAGE        default /var/tmp/brevinor-bench/large.img (bench/make-large-image.sh)
#   BUILD_DIR    default build (holds brevinor-cli and ui/brevinor)
#   ROUNDS=5     rounds; SORT_ROWS=1000000 rows for the sort (0: none); BEFORE=path/to/old/brevinor;
#   SEARCH_NAME=text SEARCH_LOCATION=offset (both: the sorts and searches of the image's rows);
#   BASELINE_IMAGE=BUILD_DIR/fixtures/sample.img (the window with next to no rows, from
#   which the memory per row is counted)
set -euo pipefail
source "$(dirname "$0")/lib.sh"

here=$(cd "$(dirname "$0")/.." && pwd)
image=${1:-/var/tmp/brevinor-bench/large.img}
build=${2:-$here/build}
cli=$build/brevinor-cli
window=$build/ui/brevinor
before=${BEFORE:-}
rounds=${ROUNDS:-5}
sort_rows=${SORT_ROWS:-1000000}
search_name=${SEARCH_NAME:-}
search_location=${SEARCH_LOCATION:-}

command -v /usr/bin/time >/dev/null || { echo "missing /usr/bin/time (Debian package: time)" >&2; exit 1; }
for program in "$cli" "$window" ${before:+"$before"}; do
    [[ -x $program ]] || { echo "no program at $program: build it first" >&2; exit 1; }
done
[[ -f $image ]] || { echo "no image at $image: run bench/make-large-image.sh" >&2; exit 1; }

work=$(mktemp -d /tmp/brevinor-window-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

baseline_image=${BASELINE_IMAGE:-$build/fixtures/sample.img}
records=$("$cli" info "$image" --json | sed 's/.*"record_count": \([0-9]*\).*/\1/')
cat "$image" >/dev/null  # into the page cache

# run NAME COMMAND...: one timed run; appends "wall cpu rss_kb" to $work/NAME and keeps
# the command's output in $work/NAME.out.
run() {
    local name=$1
    shift
    local start end
    start=$(date +%s%N)
    local out=$work/$name.out
    [[ $name == *-null ]] && out=/dev/null  # thrown away, as the window's click writes no file
    /usr/bin/time -v -o "$work/time" "$@" >"$out" 2>/dev/null
    end=$(date +%s%N)
    awk -F': ' -v wall="$(( (end - start) / 1000 ))" '
        /User time/ { user = $2 } /System time/ { sys = $2 } /Maximum resident/ { rss = $2 }
        END { printf "%.4f %.3f %d\n", wall / 1e6, user + sys, rss }' "$work/time" >>"$work/$name"
}
# The sort's own figure: the seconds its "by name" line reports.
by_name() { sed -n 's/.*by name: \([0-9.]*\) seconds/\1/p' "$work/$1.out" >>"$work/$1.byname"; }
# The window's own figure: the seconds its --bench-scan line reports, from the click on.
click_to_rows() { sed -n 's/.* seconds \([0-9.]*\)$/\1/p' "$work/$1.out" >>"$work/$1.click"; }

for ((r = 0; r < rounds; r++)); do
    run cli "$cli" scan "$image" --format csv
    run cli-null "$cli" scan "$image" --format csv
    run window "$window" --bench-scan "$image"; click_to_rows window
    if [[ -n $before ]]; then run before "$before" --bench-scan "$image"; click_to_rows before; fi
    if ((sort_rows > 0)); then
        run sort "$window" --bench-sort "$sort_rows"; by_name sort
        if [[ -n $before ]]; then run sortbefore "$before" --bench-sort "$sort_rows"; by_name sortbefore; fi
    fi
    if [[ -n $search_name && -n $search_location ]]; then
        run rows "$window" --bench-rows "$image" "$search_name" "$search_location"
        cat "$work/rows.out" >>"$work/rows.steps"
        if [[ -n $before ]]; then
            run rowsbefore "$before" --bench-rows "$image" "$search_name" "$search_location"
            cat "$work/rowsbefore.out" >>"$work/rowsbefore.steps"
        fi
    fi
    # The window with next to no rows (the bundled sample): what the rows' memory is
    # measured from.
    if [[ -f $baseline_image ]]; then run baseline "$window" --bench-scan "$baseline_image"; fi
done

stat_of() { awk -v c="$2" '{print $c}' "$work/$1" | median; }
peak() { awk '{if ($3 > m) m = $3} END {print m}' "$work/$1"; }

echo "image: $image ($records MFT records); rounds: $rounds; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
listed=$(sed -n 's/^rows \([0-9]*\).*/\1/p' "$work/window.out")
echo "rows the window listed: $listed"
printf '%-34s %10s %10s %10s %12s\n' "" "wall s" "click s" "cpu s" "peak RSS MB"
cli_wall=$(stat_of cli 1)
null_wall=$(stat_of cli-null 1)
printf '%-34s %10s %10s %10s %12.1f\n' "brevinor-cli scan --format csv" "$cli_wall" - "$(stat_of cli 2)" "$(echo "$(peak cli) / 1024" | bc -l)"
printf '%-34s %10s %10s %10s %12.1f\n' "  the same, >/dev/null" "$null_wall" - "$(stat_of cli-null 2)" "$(echo "$(peak cli-null) / 1024" | bc -l)"
for name in window before; do
    [[ -f $work/$name ]] || continue
    label="window scan"; [[ $name == before ]] && label="window scan (BEFORE)"
    click=$(median <"$work/$name.click")
    printf '%-34s %10s %10s %10s %12.1f   click/cli %.2f, click/cli>/dev/null %.2f\n' "$label" "$(stat_of $name 1)" \
        "$click" "$(stat_of $name 2)" "$(echo "$(peak $name) / 1024" | bc -l)" "$(echo "$click / $cli_wall" | bc -l)" \
        "$(echo "$click / $null_wall" | bc -l)"
done
for name in sort sortbefore; do
    [[ -f $work/$name ]] || continue
    label="sort $sort_rows rows"; [[ $name == sortbefore ]] && label="sort $sort_rows rows (BEFORE)"
    printf '%-34s %10s %10s %10s %12.1f   by name %s s (median)\n' "$label" "$(stat_of $name 1)" - "$(stat_of $name 2)" \
        "$(echo "$(peak $name) / 1024" | bc -l)" "$(median <"$work/$name.byname")"
done
# The sorts and searches of the image's rows: the seconds each of --bench-rows's lines
# reports, and its own peak (VmHWM).
for name in rows rowsbefore; do
    [[ -f $work/$name ]] || continue
    label="window rows"; [[ $name == rowsbefore ]] && label="window rows (BEFORE)"
    printf '%-34s %10s %10s %10s %12.1f\n' "$label: scan, sorts, searches" "$(stat_of $name 1)" - "$(stat_of $name 2)" \
        "$(echo "$(peak $name) / 1024" | bc -l)"
    for step in "scan" "sort by name" "sort by location" "search name first" "search name again" "search location"; do
        printf '  %-32s %10s s, %s s CPU (medians)\n' "$step" \
            "$(sed -n "s/^\(rows [0-9]* \)\{0,1\}$step \([0-9.]*\) seconds.*/\2/p" "$work/$name.steps" | median)" \
            "$(sed -n "s/^\(rows [0-9]* \)\{0,1\}$step [0-9.]* seconds (\([0-9.]*\) CPU).*/\2/p" "$work/$name.steps" | median)"
    done
done
# Bytes per row beyond the name: (the window scan's peak - the window's peak with the
# sample's few rows) / rows listed - the mean UTF-8 bytes of a listed name.
if [[ -f $work/baseline && -n $listed && $listed -gt 0 ]]; then
    name_bytes=$("$cli" scan "$image" --format csv | python3 -c '
import csv, sys
r = csv.reader(sys.stdin); next(r)
names = [len(row[2].encode("utf-8", "surrogateescape")) for row in r]
print(sum(names) / max(len(names), 1))')
    base=$(awk '{print $3}' "$work/baseline" | median)
    for name in window before; do
        [[ -f $work/$name ]] || continue
        printf '%-34s %.0f bytes per row beyond the name (mean name %.1f bytes; baseline %.1f MB)\n' "$name rows" \
            "$(echo "($(awk '{print $3}' "$work/$name" | median) - $base) * 1024 / $listed - $name_bytes" | bc -l)" \
            "$name_bytes" "$(echo "$base / 1024" | bc -l)"
    done
fi
