#!/usr/bin/env bash
# Times the deleted-file scan against its peers on one image, in one run, with the image
# in the page cache:
#   brevinor-cli scan --format csv   (every deleted file with name, size and dates)
#   ntfsundelete -s                  (ntfs-3g: the same listing, without paths)
#   fls -r -d                        (The Sleuth Kit: deleted entries with full paths)
#   dd of the MFT's extents, bs=1M   (merely reading the MFT's bytes)
# Rounds are interleaved so that a busy machine slows every tool alike; the medians of
# wall time and CPU time (user + system) are printed, with records per second (MFT
# records over the median wall time) and peak resident memory (/usr/bin/time -v).
#
# Usage: bench/run-scan-bench.sh [IMAGE] [BREVINOR_CLI]
#   IMAGE        default /var/tmp/brevinor-bench/large.img (bench/make-large-image.sh)
#   BREVINOR_CLI default build/brevinor-cli
#   ROUNDS=5     rounds for brevinor-cli, ntfsundelete and dd; FLS_ROUNDS=1 for fls (slow)
set -euo pipefail
source "$(dirname "$0")/lib.sh"

here=$(cd "$(dirname "$0")/.." && pwd)
image=${1:-/var/tmp/brevinor-bench/large.img}
cli=${2:-$here/build/brevinor-cli}
rounds=${ROUNDS:-5}
fls_rounds=${FLS_ROUNDS:-1}

for tool in /usr/bin/time ntfsundelete fls istat fsstat dd; do
    command -v "$tool" >/dev/null || { echo "missing $tool (Debian packages: time, ntfs-3g, sleuthkit, coreutils)" >&2; exit 1; }
done
[[ -x $cli ]] || { echo "no brevinor-cli at $cli: build it first" >&2; exit 1; }
[[ -f $image ]] || { echo "no image at $image: run bench/make-large-image.sh" >&2; exit 1; }

work=$(mktemp -d /tmp/brevinor-scan-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

mft_extents "$image" >"$work/runs"  # byte offset and length of each
records=$("$cli" info "$image" --json | sed 's/.*"record_count": \([0-9]*\).*/\1/')
extents=$(wc -l <"$work/runs")

cat "$image" >/dev/null  # into the page cache

# run NAME OUTPUT COMMAND...: one timed run; appends "wall cpu rss_kb" to $work/NAME.
run() {
    local name=$1 output=$2
    shift 2
    # Wall time from the clock in nanoseconds (time -v rounds to 10 ms); CPU time and
    # peak memory from /usr/bin/time -v.
    local start end
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time" "$@" >"$output" 2>/dev/null
    end=$(date +%s%N)
    awk -F': ' -v wall="$(( (end - start) / 1000 ))" '
        /User time/ { user = $2 } /System time/ { sys = $2 } /Maximum resident/ { rss = $2 }
        END { printf "%.4f %.3f %d\n", wall / 1e6, user + sys, rss }' "$work/time" >>"$work/$name"
}

dd_extents() {
    while read -r offset length; do
        dd if="$image" of=/dev/null bs=1M iflag=skip_bytes,count_bytes skip="$offset" count="$length" status=none
    done <"$work/runs"
}
export -f dd_extents
export image work

# One untimed run of each lister keeps its output, to count what it listed; the timed
# runs write to /dev/null, like dd, so only the work itself is measured.
"$cli" scan "$image" --format csv >"$work/brevinor.csv"
ntfsundelete -s "$image" >"$work/ntfsundelete.txt" 2>/dev/null
for ((r = 0; r < rounds; r++)); do
    run brevinor /dev/null "$cli" scan "$image" --format csv
    run ntfsundelete /dev/null ntfsundelete -s "$image"
    run dd /dev/null bash -c dd_extents
    if ((r < fls_rounds)); then run fls "$work/fls.txt" fls -r -d "$image"; fi
done

found_brevinor=$(($(awk 'BEGIN{RS="\r\n"} END{print NR}' "$work/brevinor.csv") - 1))
found_ntfsundelete=$(sed -n 's/.*potentially recoverable content: \([0-9]*\).*/\1/p' "$work/ntfsundelete.txt")
found_fls=$( [[ -f $work/fls.txt ]] && grep -c '^-/r' "$work/fls.txt" || echo -)

stat_of() { awk -v c="$2" '{print $c}' "$work/$1" | median; }
peak() { awk '{if ($3 > m) m = $3} END {print m}' "$work/$1"; }

echo "image: $image ($records MFT records in $extents extents, $(du -h --apparent-size "$image" | cut -f1))"
echo "rounds: $rounds (fls: $fls_rounds); load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-22s %10s %10s %14s %12s %10s\n' tool "wall s" "cpu s" "records/s" "peak RSS MB" listed
bw=$(stat_of brevinor 1)
tools="brevinor ntfsundelete dd"
[[ -f $work/fls ]] && tools="brevinor ntfsundelete fls dd"
for tool in $tools; do
    wall=$(stat_of $tool 1)
    cpu=$(stat_of $tool 2)
    case $tool in
        brevinor) label="brevinor-cli scan"; listed=$found_brevinor ;;
        ntfsundelete) label="ntfsundelete -s"; listed=$found_ntfsundelete ;;
        fls) label="fls -r -d"; listed=$found_fls ;;
        dd) label="dd MFT extents"; listed=- ;;
    esac
    printf '%-22s %10.4f %10.3f %14.0f %12.1f %10s\n' "$label" "$wall" "$cpu" \
        "$(awk -v n="$records" -v w="$wall" 'BEGIN {print (w > 0) ? n / w : 0}')" \
        "$(awk -v k="$(peak $tool)" 'BEGIN {print k / 1024}')" "$listed"
done
echo
for tool in ${tools#brevinor }; do
    printf 'brevinor-cli scan vs %-13s wall %6.2fx  cpu %6.2fx\n' "$tool" \
        "$(awk -v a="$(stat_of $tool 1)" -v b="$bw" 'BEGIN {print a / b}')" \
        "$(awk -v a="$(stat_of $tool 2)" -v b="$(stat_of brevinor 2)" 'BEGIN {print a / b}')"
done
echo "(each figure: the peer's time over brevinor-cli's; for dd, 0.5 or more means the scan is within 2 times of merely reading the MFT)"
