#!/usr/bin/env bash
# Times `brevinor-cli scan --format csv` on one NTFS image as a plain file and inside
# containers: an E01 (ewfacquire, its defaults: chunks stored uncompressed), an E01 with
# deflate-compressed chunks, and a VHDX (qemu-img convert). Every file is read into the
# page cache first; rounds are interleaved so a busy machine slows each alike; the medians
# of wall time and CPU time (user + system) are printed with each container's ratio to the
# plain image. The containers are made once beside the image and kept.
#
# Usage: bench/run-container-bench.sh [IMAGE] [BREVINOR_CLI]
#   IMAGE        default /var/tmp/brevinor-bench/large.img (bench/make-large-image.sh)
#   BREVINOR_CLI default build/brevinor-cli
#   ROUNDS=7
# Needs ewf-tools, qemu-utils and time (Debian packages).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

here=$(cd "$(dirname "$0")/.." && pwd)
image=${1:-/var/tmp/brevinor-bench/large.img}
cli=${2:-$here/build/brevinor-cli}
rounds=${ROUNDS:-7}

for tool in /usr/bin/time ewfacquire qemu-img; do
    command -v "$tool" >/dev/null || { echo "missing $tool (Debian packages: time, ewf-tools, qemu-utils)" >&2; exit 1; }
done
[[ -x $cli ]] || { echo "no brevinor-cli at $cli: build it first" >&2; exit 1; }
[[ -f $image ]] || { echo "no image at $image: run bench/make-large-image.sh" >&2; exit 1; }

base=${image%.img}
e01=$base.E01
e01z=$base-deflate.E01
vhdx=$base.vhdx
if [[ ! -f $e01 ]]; then
    echo "making $e01" >&2
    ewfacquire -q -u -c none -t "$base" "$image" >/dev/null
fi
if [[ ! -f $e01z ]]; then
    echo "making $e01z" >&2
    ewfacquire -q -u -c deflate:fast -t "$base-deflate" "$image" >/dev/null
fi
if [[ ! -f $vhdx ]]; then
    echo "making $vhdx" >&2
    qemu-img convert -f raw -O vhdx "$image" "$vhdx"
fi

work=$(mktemp -d /tmp/brevinor-container-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

names=(plain e01 e01-deflate vhdx)
files=("$image" "$e01" "$e01z" "$vhdx")
for f in "${files[@]}"; do cat "$f" >/dev/null; done  # into the page cache

# The same listing from each, or the timings mean nothing.
"$cli" scan "$image" --format csv >"$work/plain.csv"
for i in 1 2 3; do
    "$cli" scan "${files[i]}" --format csv >"$work/${names[i]}.csv"
    cmp -s "$work/plain.csv" "$work/${names[i]}.csv" || { echo "${names[i]}: the scan lists something else" >&2; exit 1; }
done

# run NAME FILE: one timed scan; appends "wall cpu rss_kb" to $work/NAME.
run() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time" "$cli" scan "$2" --format csv >/dev/null 2>&1
    end=$(date +%s%N)
    awk -F': ' -v wall="$(( (end - start) / 1000 ))" '
        /User time/ { user = $2 } /System time/ { sys = $2 } /Maximum resident/ { rss = $2 }
        END { printf "%.4f %.3f %d\n", wall / 1e6, user + sys, rss }' "$work/time" >>"$work/$1"
}
for ((r = 0; r < rounds; r++)); do
    for i in "${!names[@]}"; do run "${names[i]}" "${files[i]}"; done
done

stat_of() { awk -v c="$2" '{print $c}' "$work/$1" | median; }
peak() { awk '{if ($3 > m) m = $3} END {print m}' "$work/$1"; }

echo "image: $image ($(du -hL --apparent-size "$image" | cut -f1)); $(($(wc -l <"$work/plain.csv") - 1)) files listed"
echo "rounds: $rounds; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-12s %12s %10s %10s %12s %10s %10s\n' image "file size" "wall s" "cpu s" "peak RSS MB" "wall x" "cpu x"
for i in "${!names[@]}"; do
    n=${names[i]}
    printf '%-12s %12s %10.4f %10.3f %12.1f %10.2f %10.2f\n' "$n" "$(du -hL "${files[i]}" | cut -f1)" \
        "$(stat_of "$n" 1)" "$(stat_of "$n" 2)" "$(awk -v k="$(peak "$n")" 'BEGIN {print k / 1024}')" \
        "$(awk -v a="$(stat_of "$n" 1)" -v b="$(stat_of plain 1)" 'BEGIN {print a / b}')" \
        "$(awk -v a="$(stat_of "$n" 2)" -v b="$(stat_of plain 2)" 'BEGIN {print (b > 0) ? a / b : 0}')"
done
echo "(wall x, cpu x: the scan's time on that image over its time on the plain one)"
