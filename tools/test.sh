#!/usr/bin/env bash
# Runs the whole test suite: the include layers (tools/check-layers.sh), the normal build,
# then the AddressSanitizer + UndefinedBehaviorSanitizer build, then the Windows builds under
# Wine, checked against the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
tools/check-layers.sh
tools/build.sh build
ctest --test-dir build --output-on-failure -j "$(nproc)"
tools/build.sh build-sanitize -DBREVINOR_SANITIZE=ON -DBREVINOR_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"
tools/test-windows.sh build
