#!/usr/bin/env bash
# Shows the file details dialog filled with a sample file on a virtual X server and
# saves a screenshot of that screen.
#   tools/screenshot-details.sh [BUILD_DIR] [OUTPUT.png]
# BUILD_DIR (default build) must hold the built dialog tests (tests/ui/ui_file_details_test,
# whose --demo mode shows the dialog); OUTPUT defaults to BUILD_DIR/file-details.png.
# Needs xvfb-run (xvfb, xauth) and import (imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/file-details.png}

program=$(find "$build" -type f -name '*file_details_test' -perm -u+x 2>/dev/null | head -n 1)
if [[ -z $program ]]; then
  echo "No file_details_test under $build: build the tests first (tools/build.sh $build)." >&2
  exit 1
fi
for tool in xvfb-run import; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed." >&2; exit 1; }
done

mkdir -p "$(dirname "$out")"
program=$(realpath "$program")
out=$(realpath -m "$out")

# Inside the virtual server: start the dialog, wait until it says it is on screen, take
# the whole screen, then end the dialog.
xvfb-run -a -s "-screen 0 400x240x24" env -u QT_QPA_PLATFORM PROGRAM="$program" OUT="$out" bash -c '
  set -u
  ready=$(mktemp)
  trap "rm -f \"\$ready\"" EXIT
  "$PROGRAM" --demo >"$ready" 2>/dev/null &
  demo=$!
  for _ in $(seq 100); do
    grep -q ready "$ready" && break
    kill -0 "$demo" 2>/dev/null || { echo "The dialog did not start." >&2; exit 1; }
    sleep 0.1
  done
  grep -q ready "$ready" || { echo "The dialog did not appear in time." >&2; kill "$demo"; exit 1; }
  import -window root "$OUT"
  status=$?
  kill "$demo" 2>/dev/null
  wait "$demo" 2>/dev/null
  exit $status
'
echo "Screenshot: $out"
