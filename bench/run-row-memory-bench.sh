#!/usr/bin/env bash
# Peak memory of the listings that hold every row (scan --format table, --sort) against the
# streaming csv scan, for one or more builds of brevinor-cli on one image, in interleaved
# rounds. Bytes per row beyond the name = (peak RSS - the streaming csv scan's peak RSS)
# / rows listed - the mean UTF-8 bytes of a listed name.
#
# Usage: bench/run-row-memory-bench.sh IMAGE CLI [CLI...]
#   ROUNDS=3 rounds; each CLI is labelled by its path.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

image=$1
shift
rounds=${ROUNDS:-3}
work=$(mktemp -d /tmp/brevinor-row-memory.XXXXXX)
trap 'rm -rf "$work"' EXIT
command -v /usr/bin/time >/dev/null || { echo "missing /usr/bin/time (Debian package: time)" >&2; exit 1; }

cat "$image" >/dev/null  # into the page cache
"$1" scan "$image" --format csv >"$work/listing.csv"
read -r rows name_bytes < <(python3 - "$work/listing.csv" <<'PY'
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8", errors="surrogateescape") as f:
    r = csv.reader(f); next(r)
    names = [len(row[2].encode("utf-8", "surrogateescape")) for row in r]
print(len(names), sum(names) / max(len(names), 1))
PY
)

modes=("csv:--format csv" "table:--format table" "sort-name:--format table --sort name"
       "sort-location-csv:--format csv --sort location")
for ((r = 0; r < rounds; r++)); do
    for ((c = 1; c <= $#; c++)); do
        cli=${!c}
        for mode in "${modes[@]}"; do
            label=${mode%%:*}
            # shellcheck disable=SC2086
            /usr/bin/time -f '%e %U %S %M' -o "$work/t" "$cli" scan "$image" ${mode#*:} >/dev/null 2>&1
            echo "$(cat "$work/t")" >>"$work/$c.$label"
        done
    done
done

echo "image: $image; rows listed: $rows; mean name bytes: $name_bytes; rounds: $rounds; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-40s %-18s %9s %9s %12s %16s\n' cli mode "wall s" "cpu s" "peak RSS MB" "bytes/row+name"
for ((c = 1; c <= $#; c++)); do
    base=$(awk '{print $4}' "$work/$c.csv" | median)
    for mode in "${modes[@]}"; do
        label=${mode%%:*}
        f=$work/$c.$label
        wall=$(awk '{print $1}' "$f" | median)
        cpu=$(awk '{print $2 + $3}' "$f" | median)
        rss=$(awk '{print $4}' "$f" | median)
        per=$(awk -v r="$rss" -v b="$base" -v n="$rows" -v nb="$name_bytes" 'BEGIN {printf "%.0f", n ? (r - b) * 1024 / n - nb : 0}')
        [[ $label == csv ]] && per=-
        printf '%-40s %-18s %9.3f %9.3f %12.1f %16s\n' "${!c}" "$label" "$wall" "$cpu" "$(awk -v k="$rss" 'BEGIN {print k / 1024}')" "$per"
    done
done
