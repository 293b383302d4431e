#!/usr/bin/env bash
# Times the recovery of every deleted file of an image into a folder against ntfs-3g's
# ntfsundelete, in one run:
#   brevinor-cli recover IMAGE --all -o DIR        (one syncfs of DIR's file system at the end)
#   ntfsundelete IMAGE -u -m '*' -d DIR, then sync  (no flush of its own; one sync after it)
#   and, when BEFORE=path/to/an/older/brevinor-cli is given, that program the same way
#   (for a side-by-side figure against a build that flushes every file).
# Rounds are interleaved so that a busy machine slows every tool alike; each round starts
# from an empty folder after a sync, and the medians of wall time and peak resident memory
# (/usr/bin/time) are printed with the number of files each wrote.
#
# Usage: bench/run-recover-all-bench.sh [IMAGE] [BREVINOR_CLI]
#   IMAGE        default /var/tmp/brevinor-bench/large.img (bench/make-large-image.sh)
#   BREVINOR_CLI default build/brevinor-cli
#   ROUNDS=3; OUT=/var/tmp/brevinor-bench/recover-all the output folder's parent (it must not
#   lie on the image's volume)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")/.." && pwd)
image=${1:-/var/tmp/brevinor-bench/large.img}
cli=${2:-$here/build/brevinor-cli}
before=${BEFORE:-}
rounds=${ROUNDS:-3}
out=${OUT:-/var/tmp/brevinor-bench/recover-all}

for tool in /usr/bin/time ntfsundelete sync; do
    command -v "$tool" >/dev/null || { echo "missing $tool (Debian packages: time, ntfs-3g)" >&2; exit 1; }
done
[[ -x $cli ]] || { echo "no brevinor-cli at $cli: build it first" >&2; exit 1; }
[[ -f $image ]] || { echo "no image at $image: run bench/make-large-image.sh" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d /tmp/brevinor-recover-all-bench.XXXXXX)
trap 'rm -rf "$work" "$out"/brevinor "$out"/before "$out"/ntfsundelete' EXIT

cat "$image" >/dev/null  # into the page cache, so every tool reads it alike

run() {  # NAME COMMAND...: appends "wall_s peak_kb files" to $work/NAME
    local name=$1; shift
    rm -rf "${out:?}/$name"
    mkdir -p "$out/$name"
    sync
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/$name.err" || true
    echo "$(cat "$work/time" | tail -1) $(find "$out/$name" -type f | wc -l)" >>"$work/$name"
}
names=(brevinor ntfsundelete)
[[ -n $before ]] && names+=(before)
for ((i = 0; i < rounds; i++)); do
    run brevinor "$cli" recover "$image" --all -o "$out/brevinor"
    run ntfsundelete sh -c "ntfsundelete '$image' -u -m '*' -d '$out/ntfsundelete' && sync"
    [[ -n $before ]] && run before "$before" recover "$image" --all -o "$out/before"
done
for name in "${names[@]}"; do
    printf '%-13s median wall %7.2f s   peak memory %7.1f MB   files %s   (%d rounds)\n' "$name" \
        "$(cut -d' ' -f1 "$work/$name" | median)" "$(cut -d' ' -f2 "$work/$name" | median | awk '{print $1 / 1024}')" \
        "$(cut -d' ' -f3 "$work/$name" | median)" "$rounds"
done
