#!/usr/bin/env bash
# Screenshots of the Windows window, brevinor.exe, under Wine on a virtual X server: the
# window before a scan, after a scan, sorted by name, with the file details dialog open
# and with a list of 100,000 rows scrolled to its last row, with a fixture image (tests/fixtures/sample.img.tar.xz) mapped to the Wine drive
# X: and named on the command line; then the details dialog's previews of a picture, a
# written-over picture, a text and a binary file on the preview fixture, mapped to Y:; and,
# when the benchmark's large volume is there (LARGE_VOLUME, default
# /var/tmp/brevinor-bench/large.img, bench/make-large-image.sh), mapped to W:, the recovery
# of 10,000 selected files while it runs, with the button that stops it. The window is driven by its own --self-test switch (ui_win32/WinMain.cpp),
# which says when each step is on screen. Wine draws the window frames itself here (its
# virtual desktop), as no window manager runs.
#   tools/screenshot-windows.sh [OUTPUT_DIR]   (build-win64/screenshots by default)
# Builds build-win64/brevinor.exe first when it is missing. Needs wine64, xvfb-run (xvfb,
# xauth) and import (imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-build-win64/screenshots}")
for tool in xvfb-run import /usr/lib/wine/wine64; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed." >&2; exit 1; }
done
[[ -f build-win64/brevinor.exe ]] || tools/build-windows.sh --no-tests x86_64
mkdir -p "$out"

# A prefix of the screenshots' own (made once), and the fixture image mapped to X:.
export WINEPREFIX=$root/build-win64/wineprefix-screens WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= TZ=UTC
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
tar -xJf tests/fixtures/sample.img.tar.xz -C "$work"
tar -xJf tests/fixtures/preview.img.tar.xz -C "$work"
mkdir -p "$WINEPREFIX"
[[ -d $WINEPREFIX/drive_c ]] || /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
ln -sfn "$work/sample.img" "$WINEPREFIX/dosdevices/x::"
ln -sfn "$work/preview.img" "$WINEPREFIX/dosdevices/y::"
large=${LARGE_VOLUME:-/var/tmp/brevinor-bench/large.img}
if [[ -e $large ]]; then
  ln -sfn "$(realpath "$large")" "$WINEPREFIX/dosdevices/w::"
  # The files go to memory (through Wine's Z:, the Unix root), off the volume's own file
  # system, as the window demands.
  recovered=$(mktemp -d /dev/shm/brevinor-shots.XXXXXX)
  trap 'WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true; rm -rf "$work" "$recovered"' EXIT
else
  large=
fi

# Inside the virtual server: for each step, start the window, wait until it says the step
# is on screen, take the whole screen, then end the window.
xvfb-run -a -s "-screen 0 1024x720x24" env EXE="$root/build-win64/brevinor.exe" OUT="$out" WORK="$work" LARGE="$large" RECOVERED="${recovered:-}" bash -c '
  set -u
  shoot() {  # [DRIVE=Y:] shoot NAME STEP-TEXT SELF-TEST-ARGUMENTS...
    local name=$1 waitFor=$2
    shift 2
    /usr/lib/wine/wine64 explorer /desktop=Brevinor,1024x720 "$EXE" --self-test "$@" "${DRIVE:-X:}" >"$WORK/said" 2>"$WORK/boxes" &
    local program=$!
    for _ in $(seq "${TRIES:-300}"); do
      grep -q "$waitFor" "$WORK/said" && break
      kill -0 "$program" 2>/dev/null || break
      sleep 0.2
    done
    if ! grep -q "$waitFor" "$WORK/said"; then
      echo "brevinor.exe did not reach \"$waitFor\":" >&2
      cat "$WORK/said" "$WORK/boxes" >&2
      wineserver -k; wait "$program" 2>/dev/null
      return 1
    fi
    sleep 1  # the last repaint
    import -window root "$OUT/$name.png"
    wineserver -k
    wait "$program" 2>/dev/null
    echo "Screenshot: $OUT/$name.png ($(grep -F -m 1 "$waitFor" "$WORK/said" | cut -c 1-200))"
  }
  shoot before-scan "self-test: shown" shown &&
    shoot after-scan "self-test: scanned" scanned &&
    shoot sorted-by-name "self-test: sorted" sorted &&
    shoot details "self-test: details shown" details "Été 2010.txt" &&
    shoot last-row "self-test: last row" last-row &&
    DRIVE=Y: shoot preview-picture "self-test: preview shown" details photo.jpg &&
    DRIVE=Y: shoot preview-damaged "self-test: preview shown" details damaged.jpg &&
    DRIVE=Y: shoot preview-text "self-test: preview shown" details notes.txt &&
    DRIVE=Y: shoot preview-hex "self-test: preview shown" details data.bin &&
    if [[ -n $LARGE ]]; then DRIVE=W: TRIES=1500 shoot recovery-progress "self-test: recovering" recovering "Z:$RECOVERED/large"; fi
'
