#!/usr/bin/env bash
# Times the window's recovery of every listed file against the command-line tool's, in one
# run, on the same image and into folders of the same file system:
#   brevinor-cli recover IMAGE --all -o DIR            the yardstick
#   brevinor --bench-recover IMAGE DIR                 the window's scan, every row selected,
#                                                      "Recover the Selected Files" (offscreen),
#                                                      timed from the click to the summary
# Rounds are interleaved; each starts from an empty folder after a sync. Medians of wall
# time and peak resident memory (/usr/bin/time) are printed with the files each wrote.
#
# Usage: bench/run-window-recover-bench.sh [IMAGE] [BUILD_DIR]
#   IMAGE      default /var/tmp/brevinor-bench/large.img (bench/make-large-image.sh)
#   BUILD_DIR  default build (holds brevinor-cli and ui/brevinor)
#   ROUNDS=3; OUT=/var/tmp/brevinor-bench/recover-all (must not lie on the image's volume)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")/.." && pwd)
image=${1:-/var/tmp/brevinor-bench/large.img}
build=${2:-$here/build}
rounds=${ROUNDS:-3}
out=${OUT:-/var/tmp/brevinor-bench/recover-all}
cli=$build/brevinor-cli
window=$build/ui/brevinor
command -v /usr/bin/time >/dev/null || { echo "missing /usr/bin/time (Debian package: time)" >&2; exit 1; }
for program in "$cli" "$window"; do [[ -x $program ]] || { echo "no program at $program: build it first" >&2; exit 1; }; done
[[ -f $image ]] || { echo "no image at $image: run bench/make-large-image.sh" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d /tmp/brevinor-window-recover.XXXXXX)
trap 'rm -rf "$work" "$out/cli" "$out/window"' EXIT
mkdir -p "$out"

run() {  # run NAME COMMAND...: one timed round into $out/NAME
    local name=$1
    shift
    rm -rf "${out:?}/$name" && mkdir -p "$out/$name" && sync
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/said" 2>&1 || true
    read -r seconds kb <"$work/time"
    echo "$seconds $kb $(find "$out/$name" -type f | wc -l)" >>"$work/$name"
}
for ((round = 1; round <= rounds; round++)); do
    run cli "$cli" recover "$image" --all -o "$out/cli"
    run window "$window" --bench-recover "$image" "$out/window"
done
printf '%-8s %10s %10s %8s\n' tool seconds peak_MB files
for name in cli window; do
    printf '%-8s %10s %10.0f %8s\n' "$name" "$(cut -d' ' -f1 "$work/$name" | median)" \
        "$(cut -d' ' -f2 "$work/$name" | median | awk '{print $1 / 1024}')" "$(cut -d' ' -f3 "$work/$name" | median)"
done
