#!/usr/bin/env bash
# Tests the Windows build under Wine, beside the Linux build:
#  1. the core's test programs of the 64-bit build, through ctest and Wine;
#  2. brevinor-cli.exe against the Linux build's brevinor-cli on every fixture image: the
#     same exit status, info --json, scan --format json and recover --all (names, bytes
#     and modification times of the files), for the image file and for the image mapped to
#     a Wine drive letter and read as a raw volume (\\.\X:); a file recovered to a path
#     with accents, CJK and an emoji given on the command line; an output on the mapped
#     drive refused;
#     every whole-disk and container fixture (E01, VHD, VHDX, VMDK, QCOW2, split raw): the
#     same partitions --json and, for each NTFS volume in it, the same scan, also from a
#     folder named with accents;
#     the mapped drive's shadow copies (Wine keeps none: said as for any volume without them);
#  3. brevinor.exe, the window, recovering a file from the mapped drive (xvfb-run), and its
#     details dialog's preview of a picture and of a text;
#  4. the Windows .zip (tools/package.sh), unpacked: its 64-bit brevinor-cli.exe's --version
#     and a scan of the bundled sample.
# The 32-bit program is built and, where Wine can run 32-bit programs (wine32 and a kernel
# that runs 32-bit code), checked the same way; elsewhere it is built only.
# Usage: tools/test-windows.sh [LINUX_BUILD_DIR]   (build/ by default, as tools/test.sh makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux_build=${1:-build}
linux_cli=$root/$linux_build/brevinor-cli
[[ -x $linux_cli ]] || { echo "no Linux build at $linux_build (run tools/build.sh first)" >&2; exit 1; }
cmake --build "$linux_build" --target fixtures >/dev/null

tools/build-windows.sh

# The prefix the build's emulator uses; one Wine server kept running for the whole test
# (each program started then costs well under a second instead of several).
export WINEPREFIX=$root/build-win64/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= TZ=UTC
# Wine turns the arguments into UTF-16 by the locale's character set: UTF-8, not ASCII.
export LC_ALL=C.UTF-8
work=$(mktemp -d)
drive=$WINEPREFIX/dosdevices/x::
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"; rm -f "$drive"' EXIT
mkdir -p "$WINEPREFIX"
wineserver -p
/usr/lib/wine/wine64 wineboot --init  # makes the prefix once, before the tests start programs in it

# A Wine process that fails to start fails its test at once and prints nothing; such a
# start is retried once, by name, so that a fault of the test itself still fails twice.
if ! ctest --test-dir build-win64 --output-on-failure -j "$(nproc)"; then
  echo "windows: running the failed test programs once more, one at a time:"
  sed 's/^/  /' build-win64/Testing/Temporary/LastTestsFailed.log
  ctest --test-dir build-win64 --output-on-failure --rerun-failed
fi

programs=("64-bit" "/usr/lib/wine/wine64 $root/build-win64/brevinor-cli.exe")
if [[ -x /usr/lib/wine/wine ]] && /usr/lib/wine/wine "$root/build-win32/brevinor-cli.exe" --help >/dev/null 2>&1; then
  programs+=("32-bit" "/usr/lib/wine/wine $root/build-win32/brevinor-cli.exe")
else
  echo "32-bit brevinor-cli.exe built, not run: this machine's Wine cannot run 32-bit programs"
fi

passed=0 failed=0
check() {  # check NAME COMMAND...: counts and reports one comparison
  local name=$1
  shift
  if "$@" >"$work/diff" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
    head -20 "$work/diff"
  fi
}
# Names, sizes, times and hashes of the files under a folder; a .missing note is written
# when the run makes it, so its time is left out.
listing() {
  (cd "$1" && find . -type f ! -name '*.missing' -printf '%P %s %T@\n' | sort &&
    find . -type f -name '*.missing' -printf '%P %s\n' | sort &&
    find . -type f -print0 | sort -z | xargs -0r sha256sum)
}
# run DIR PROGRAM ARGS...: stdout, stderr and the exit status into DIR.
run() {
  local dir=$1
  shift
  mkdir -p "$dir"
  local status=0
  "$@" >"$dir/out" 2>"$dir/err" || status=$?
  echo "$status" >"$dir/status"
}
# same_run LINUX_DIR WINDOWS_DIR: the same exit status, output and errors; on a difference
# of status, both statuses and the Windows run's errors are shown.
same_run() {
  if ! cmp -s "$1/status" "$2/status"; then
    echo "exit status $(cat "$1/status") on Linux, $(cat "$2/status") on Windows; Windows stderr:"
    head -c 2000 "$2/err"
    return 1
  fi
  cmp "$1/out" "$2/out" && cmp "$1/err" "$2/err"
}

for image in "$linux_build"/fixtures/*.img; do
  name=$(basename "$image" .img)
  image=$root/$image
  linux=$work/linux/$name
  run "$linux/info" "$linux_cli" info --json "$image"
  run "$linux/scan" "$linux_cli" scan --format json "$image"
  run "$linux/recover" "$linux_cli" recover "$image" --all -o "$linux/files/récupérés 文件 📁"
  ln -sfn "$image" "$drive"
  for ((i = 0; i < ${#programs[@]}; i += 2)); do
    bits=${programs[i]}
    read -r -a exe <<<"${programs[i + 1]}"
    for volume in "Z:$image" "X:"; do
      where=$work/$bits/$name/${volume//[:\/]/_}
      run "$where/info" "${exe[@]}" info --json "$volume"
      run "$where/scan" "${exe[@]}" scan --format json "$volume"
      # Once in several full runs the raw drive's scan has ended differently under Wine and
      # not again on a rerun: the difference is shown, and the scan run once more.
      if [[ $volume == X: ]] && ! same_run "$linux/scan" "$where/scan" >"$work/first-try" 2>&1; then
        echo "note: $bits $name X: scan differed; run again. The first run:"
        cat "$work/first-try"
        run "$where/scan" "${exe[@]}" scan --format json "$volume"
      fi
      run "$where/recover" "${exe[@]}" recover "$volume" --all -o "Z:$where/files/récupérés 文件 📁"
      check "$bits $name $volume info" same_run "$linux/info" "$where/info"
      check "$bits $name $volume scan" same_run "$linux/scan" "$where/scan"
      check "$bits $name $volume recover" same_run "$linux/recover" "$where/recover"
      check "$bits $name $volume recovered files" diff <(listing "$linux/files") <(listing "$where/files")
    done
  done
done

# The whole-disk and container fixtures: each disk's partitions listed alike (its path
# aside), and each NTFS volume in them, a partition or a whole container, scanned alike.
containers=$root/$linux_build/fixtures/containers
while IFS=$'\t' read -r -u 3 file format table _ partition _ _ _ file_system _; do
  [[ $file == file || $file == "#"* ]] && continue  # the header and comments
  volume=$file
  [[ $partition != - ]] && volume=$file@$partition
  for ((i = 0; i < ${#programs[@]}; i += 2)); do
    bits=${programs[i]}
    read -r -a exe <<<"${programs[i + 1]}"
    where=$work/$bits/containers/$volume
    if [[ ! -e $work/linux/containers/$file/partitions/status ]]; then
      run "$work/linux/containers/$file/partitions" "$linux_cli" partitions --json "$containers/$file"
    fi
    listed=$work/$bits/containers/$file/partitions
    if [[ ! -e $listed/status ]]; then
      run "$listed" "${exe[@]}" partitions --json "Z:$containers/$file"
      sed -i "s|Z:$containers|$containers|g" "$listed/out" "$listed/err"
      check "$bits $file ($format) partitions" same_run "$work/linux/containers/$file/partitions" "$listed"
    fi
    [[ $file_system == ntfs ]] || continue
    run "$work/linux/containers/$volume/scan" "$linux_cli" scan --format json "$containers/$volume"
    run "$where/scan" "${exe[@]}" scan --format json "Z:$containers/$volume"
    check "$bits $volume ($format) scan" same_run "$work/linux/containers/$volume/scan" "$where/scan"
  done
done 3<tests/fixtures/containers.manifest.tsv

# A container in a folder named with accents opens through the libraries' UTF-16 calls:
# each format scanned as from its plain folder. (The cached libraries turn those names into
# the ANSI code page inside, so CJK and emoji names wait for a build of them with UNICODE.)
accented=$work/"Images été"
ln -s "$containers" "$accented"
for volume in mbr.E01@1 mbr.vhdx@5 gpt.vhd@2 gpt.vmdk@2 gpt4k.qcow2@1 split.001; do
  for ((i = 0; i < ${#programs[@]}; i += 2)); do
    bits=${programs[i]}
    read -r -a exe <<<"${programs[i + 1]}"
    run "$work/$bits/accented/$volume" "${exe[@]}" scan --format json "Z:$accented/$volume"
    check "$bits $volume in a folder named outside ASCII" same_run "$work/linux/containers/$volume/scan" \
      "$work/$bits/accented/$volume"
  done
done

# A name from the command line with accents, CJK and an emoji, through the raw drive; and
# an output on the scanned drive is refused.
ln -sfn "$root/$linux_build/fixtures/sample.img" "$drive"
record=$(awk -F'\t' '$1 == "Été 2010.txt" {print $6}' tests/fixtures/sample.manifest.tsv)
target="Été 日本語 😀.txt"
run "$work/linux-one" "$linux_cli" recover "$root/$linux_build/fixtures/sample.img" --record "$record" -o "$work/linux-one/$target"
for ((i = 0; i < ${#programs[@]}; i += 2)); do
  bits=${programs[i]}
  read -r -a exe <<<"${programs[i + 1]}"
  one=$work/$bits-one
  mkdir -p "$one"
  run "$one" "${exe[@]}" recover 'X:' --record "$record" -o "Z:$one/$target"
  check "$bits unicode output name" cmp "$work/linux-one/$target" "$one/$target"
  run "$work/$bits-refused" "${exe[@]}" recover 'X:' --all -o 'X:\recovered'
  check "$bits output on the scanned drive refused" grep -q "lies on the volume being recovered" "$work/$bits-refused/err"
done

# Shadow copies of a lettered volume are the system's; Wine keeps none, which is said as for
# any volume without them, and scan --snapshots lists the volume's own files alone.
for ((i = 0; i < ${#programs[@]}; i += 2)); do
  bits=${programs[i]}
  read -r -a exe <<<"${programs[i + 1]}"
  run "$work/$bits-snapshots" "${exe[@]}" snapshots 'X:'
  check "$bits snapshots of a drive without them" bash -c 'grep -qx 1 "$1/status" && grep -qxF "brevinor-cli: X:: this volume has no shadow copies" "$1/err"' \
    _ "$work/$bits-snapshots"
  run "$work/$bits-snapshot-one" "${exe[@]}" info 'X:@vss1'
  check "$bits a snapshot of a drive without them" grep -qF "X:: this volume has no shadow copies" "$work/$bits-snapshot-one/err"
  run "$work/$bits-scan-snapshots" "${exe[@]}" scan --format json --snapshots 'X:'
  run "$work/linux-scan-snapshots" "$linux_cli" scan --format json --snapshots "$root/$linux_build/fixtures/sample.img"
  check "$bits scan --snapshots of a drive without them" same_run "$work/linux-scan-snapshots" "$work/$bits-scan-snapshots"
done

# The window: brevinor.exe scans the raw drive and recovers a fragmented deleted file through
# its own handlers (the details dialog's "Recover", the save path), on a virtual X server;
# the file has the manifest's bytes.
# The command-line runs above (the shadow copies' WMI query among them) leave Wine's desktop
# process running without a display, and a window cannot be made there: the Wine server
# starts afresh, so that the window's desktop comes up under its X server.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
window=$work/window
mkdir -p "$window/files"
run "$window" xvfb-run -a /usr/lib/wine/wine64 "$root/build-win64/brevinor.exe" --self-test recovered fragmented.bin \
  "Z:$window/files" 'X:'
expected=$(awk -F'\t' '$1 == "fragmented.bin" && $4 == 1 {print $3}' tests/fixtures/sample.manifest.tsv)
check "64-bit window recovery" bash -c 'cat "$1/out" "$1/err" && grep -qx 0 "$1/status" && grep -qx "$2" <(sha256sum <"$1/files/fragmented.bin" | cut -d" " -f1)' \
  _ "$window" "$expected"

# The window's details dialog previews a picture (decoded by WIC) and a UTF-16 text of the
# preview fixture, read from the drive on its own thread.
ln -sfn "$root/$linux_build/fixtures/preview.img" "$drive"
for shown in "photo.jpg|preview shown, picture: Preview: JPEG picture, 320 x 240" \
             "notes.txt|preview shown, no picture: Preview: text (UTF-16 LE)"; do
  name=${shown%%|*}
  run "$work/preview-$name" xvfb-run -a /usr/lib/wine/wine64 "$root/build-win64/brevinor.exe" --self-test preview "$name" 'X:'
  check "64-bit window preview of $name" bash -c 'cat "$1/out" "$1/err" && grep -qx 0 "$1/status" && grep -qxF "self-test: $2" "$1/out"' \
    _ "$work/preview-$name" "${shown#*|}"
done

# The Windows .zip as a user unpacks it: its 64-bit brevinor-cli.exe, run from the unpacked
# folder, says the build's --version and scans the bundled sample as the Linux build does.
tools/package.sh zip >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win64/CMakeCache.txt)
unpacked=$work/unpacked
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$root/packages/brevinor-$version-windows.zip")
folder=$unpacked/brevinor-$version-windows
run "$work/zip-version" /usr/lib/wine/wine64 "$folder/64-bit/brevinor-cli.exe" --version
run "$work/build-version" /usr/lib/wine/wine64 "$root/build-win64/brevinor-cli.exe" --version
check "64-bit from the .zip: --version" same_run "$work/build-version" "$work/zip-version"
run "$work/zip-scan" /usr/lib/wine/wine64 "$folder/64-bit/brevinor-cli.exe" scan --format json "Z:$folder/sample.img"
run "$work/linux-zip-scan" "$linux_cli" scan --format json "$folder/sample.img"
check "64-bit from the .zip: scan of the bundled sample" same_run "$work/linux-zip-scan" "$work/zip-scan"

echo "windows: $passed passed, $failed failed"
((failed == 0))
