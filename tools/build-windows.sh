#!/usr/bin/env bash
# Cross-builds Brevinor for Windows with Debian's mingw-w64, statically linked:
#   build-win64/brevinor-cli.exe, brevinor.exe  64-bit (x86_64), with the core's test programs
#   build-win32/brevinor-cli.exe, brevinor.exe  32-bit (i686)
# The container libraries (libewf, libvhdi, libvmdk, libqcow) are built for the targets
# first, once, into a cache kept between builds (tools/build-windows-libyal.sh).
# Usage: tools/build-windows.sh [--no-tests] [x86_64|i686 ...]   (both by default)
set -euo pipefail
cd "$(dirname "$0")/.."
tests=ON
arches=()
for arg in "$@"; do
  case $arg in
    --no-tests) tests=OFF ;;
    x86_64 | i686) arches+=("$arg") ;;
    *) echo "usage: $0 [--no-tests] [x86_64|i686 ...]" >&2; exit 2 ;;
  esac
done
((${#arches[@]})) || arches=(x86_64 i686)
mapfile -t libyal < <(tools/build-windows-libyal.sh "${arches[@]}")
((${#libyal[@]} == ${#arches[@]})) || { echo "the container libraries did not build" >&2; exit 1; }
for i in "${!arches[@]}"; do
  arch=${arches[i]}
  if [[ $arch == x86_64 ]]; then dir=build-win64; else dir=build-win32; fi
  # The 32-bit programs cannot run where Wine has no 32-bit loader, so the 32-bit build
  # makes only the two programs (the command-line tool holds the whole core).
  arch_tests=$tests
  [[ $arch == x86_64 || -x /usr/lib/wine/wine ]] || arch_tests=OFF
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DBREVINOR_LIBYAL_PREFIX="${libyal[i]}" -DBREVINOR_GUI=OFF -DBREVINOR_BENCH=OFF -DBREVINOR_TESTS="$arch_tests" >/dev/null
  if [[ $arch_tests == ON ]]; then
    cmake --build "$dir" -j "$(nproc)"
  else
    cmake --build "$dir" --target brevinor-cli brevinor -j "$(nproc)"
  fi
done
