#!/usr/bin/env bash
# Screenshots of the desktop program's main window on a virtual X server: before a scan,
# while it runs, after it, and the file details dialog of the first listed file.
#   tools/screenshot.sh [BUILD_DIR] [VOLUME] [OUTPUT_DIR]
# BUILD_DIR (default build) must hold the built tests/ui/ui_screenshot_tool; VOLUME
# defaults to the sample fixture image of BUILD_DIR; OUTPUT_DIR to BUILD_DIR/screenshots.
# Needs xvfb-run (xvfb, xauth) and import (imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
volume=${2:-$build/fixtures/sample.img}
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
xvfb-run -a -s "-screen 0 1024x768x24" env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb "$tool" "$volume" "$out"
ls -1 "$out"/*.png
