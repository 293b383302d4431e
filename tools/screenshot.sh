#!/usr/bin/env bash
# Screenshots of the desktop program's main window on a virtual X server: at start-up with
# the volume named, the drive list open, the scan while it runs and after it (rows coloured
# by condition), a row's hint, the file details dialog with folder and condition, the
# warning after saving an overwritten file and the summary after recovering several files
# (tests/ui/tools/screenshot_tool.cpp lists them), and the details dialog's previews of a
# picture, a damaged picture, a text and a binary file on the preview fixture; and, when the
# benchmark's large volume is there (LARGE_VOLUME, default
# /var/tmp/brevinor-bench/large.img, bench/make-large-image.sh), the recovery of 10,000
# selected files while it runs and the summary after it was stopped.
#   tools/screenshot.sh [BUILD_DIR] [VOLUME] [OUTPUT_DIR]
# BUILD_DIR (default build) must hold the built tests/ui/ui_screenshot_tool; VOLUME
# defaults to the paths fixture image of BUILD_DIR (a folder tree, and files that other files
# have partly and wholly overwritten); OUTPUT_DIR to BUILD_DIR/screenshots.
# Needs xvfb-run (xvfb, xauth) and import (imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
volume=${2:-$build/fixtures/paths.img}
out=${3:-$build/screenshots}

tool=$build/tests/ui/ui_screenshot_tool
if [[ ! -x $tool ]]; then
  echo "No $tool: build it first (cmake --build $build --target ui_screenshot_tool)." >&2
  exit 1
fi
for program in xvfb-run import; do
  command -v "$program" >/dev/null || { echo "$program is not installed." >&2; exit 1; }
done
[[ -e $volume ]] || { echo "No volume $volume." >&2; exit 1; }

mkdir -p "$out"
tool=$(realpath "$tool")
volume=$(realpath "$volume")
out=$(realpath "$out")
# The window sits at 245,105 with its 744 x 568 client area: a 1024 x 768 screen holds it.
preview=$build/fixtures/preview.img
[[ -e $preview ]] && preview=$(realpath "$preview") || preview=
large=${LARGE_VOLUME:-/var/tmp/brevinor-bench/large.img}
[[ -e $large ]] && large=$(realpath "$large") || large=
xvfb-run -a -s "-screen 0 1024x768x24" env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb LARGE_VOLUME="$large" \
  "$tool" "$volume" "$out" ${preview:+"$preview"}
ls -1 "$out"/*.png
