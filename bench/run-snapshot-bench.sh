#!/usr/bin/env bash
# Times `brevinor-cli scan --format csv` of a volume and of each of its shadow copies
# (VOLUME@vssN), rounds interleaved so that a busy machine slows each alike, and prints the
# medians of wall and CPU time (user + system) with each snapshot's ratio to the volume.
#
# Usage: bench/run-snapshot-bench.sh [VOLUME] [BREVINOR_CLI]
#   VOLUME       default ../shared/testdata/vsstest.qcow2 (beside the source tree)
#   BREVINOR_CLI default build/brevinor-cli
#   ROUNDS=15
# Needs time (Debian package).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

here=$(cd "$(dirname "$0")/.." && pwd)
volume=${1:-$here/../shared/testdata/vsstest.qcow2}
cli=${2:-$here/build/brevinor-cli}
rounds=${ROUNDS:-15}

command -v /usr/bin/time >/dev/null || { echo "missing /usr/bin/time (Debian package: time)" >&2; exit 1; }
[[ -x $cli ]] || { echo "no brevinor-cli at $cli: build it first" >&2; exit 1; }
[[ -f $volume ]] || { echo "no volume at $volume" >&2; exit 1; }
count=$("$cli" snapshots "$volume" --json | grep -c '"number"') || { echo "$volume has no shadow copies" >&2; exit 1; }

work=$(mktemp -d /tmp/brevinor-snapshot-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cat "$volume" >/dev/null  # into the page cache

names=(volume)
targets=("$volume")
for ((n = 1; n <= count; n++)); do names+=("vss$n"); targets+=("$volume@vss$n"); done

# run NAME TARGET: one timed scan; appends "wall cpu" to $work/NAME.
run() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time" "$cli" scan "$2" --format csv >/dev/null 2>&1
    end=$(date +%s%N)
    awk -F': ' -v wall="$(( (end - start) / 1000 ))" '
        /User time/ { user = $2 } /System time/ { sys = $2 }
        END { printf "%.4f %.3f\n", wall / 1e6, user + sys }' "$work/time" >>"$work/$1"
}
for ((r = 0; r < rounds; r++)); do
    for i in "${!names[@]}"; do run "${names[i]}" "${targets[i]}"; done
done

stat_of() { awk -v c="$2" '{print $c}' "$work/$1" | median; }
echo "volume: $volume; $count shadow copies; rounds: $rounds; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %10s %10s %10s %10s\n' scan "wall s" "cpu s" "wall x" "cpu x"
for n in "${names[@]}"; do
    printf '%-8s %10.4f %10.3f %10.2f %10.2f\n' "$n" "$(stat_of "$n" 1)" "$(stat_of "$n" 2)" \
        "$(awk -v a="$(stat_of "$n" 1)" -v b="$(stat_of volume 1)" 'BEGIN {print a / b}')" \
        "$(awk -v a="$(stat_of "$n" 2)" -v b="$(stat_of volume 2)" 'BEGIN {print (b > 0) ? a / b : 0}')"
done
echo "(wall x, cpu x: the scan's time through that snapshot over its time on the volume)"
