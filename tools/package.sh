#!/usr/bin/env bash
# Makes the packages a user installs, in packages/:
#   brevinor_VERSION_ARCH.deb      Debian and Ubuntu, made by CPack from the Linux build in build/
#   brevinor-VERSION-windows.zip   Windows: 64-bit\ and 32-bit\ (brevinor.exe, brevinor-cli.exe),
#                                  READ-ME.txt, NOTICE.txt and sample.img, from build-win64/ and build-win32/
# It packs what the build folders hold. A build folder that exists is only brought up to date
# (nothing is rebuilt when it is); one that is missing is built first, by tools/build.sh or
# tools/build-windows.sh --no-tests.
# Usage: tools/package.sh [deb] [zip]   (both by default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
make_deb=0 make_zip=0
for arg in "$@"; do
  case $arg in
    deb) make_deb=1 ;;
    zip) make_zip=1 ;;
    *) echo "usage: $0 [deb] [zip]" >&2; exit 2 ;;
  esac
done
((make_deb || make_zip)) || make_deb=1 make_zip=1
mkdir -p packages
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ((make_deb)); then
  if [[ -f build/CMakeCache.txt ]]; then
    cmake --build build -j "$(nproc)" >/dev/null
  else
    tools/build.sh build
  fi
  cpack -G DEB --config build/CPackConfig.cmake -B "$work/deb" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
  mv "$work"/deb/brevinor_*.deb packages/
fi

if ((make_zip)); then
  version=
  stage=$work/zip
  for arch in x86_64 i686; do
    if [[ $arch == x86_64 ]]; then dir=build-win64 bits=64-bit; else dir=build-win32 bits=32-bit; fi
    if [[ -f $dir/CMakeCache.txt ]]; then
      cmake --build "$dir" --target brevinor-cli brevinor -j "$(nproc)" >/dev/null
    else
      tools/build-windows.sh --no-tests "$arch"
    fi
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
    folder=$stage/brevinor-$version-windows
    mkdir -p "$folder/$bits"
    for program in brevinor.exe brevinor-cli.exe; do
      # The programs in the build folders keep their symbols; the user's copies need none.
      "$arch-w64-mingw32-strip" -o "$folder/$bits/$program" "$dir/$program"
    done
  done
  # Windows' own editors want CRLF line ends.
  for text in READ-ME.txt NOTICE.txt; do
    sed 's/$/\r/' "packaging/$text" >"$folder/$text"
  done
  tar -xJf tests/fixtures/sample.img.tar.xz -C "$folder" sample.img
  touch "$folder/sample.img"
  zip=$root/packages/brevinor-$version-windows.zip
  rm -f "$zip"
  (cd "$stage" && cmake -E tar cf "$zip" --format=zip "brevinor-$version-windows")
fi
ls -l packages/
