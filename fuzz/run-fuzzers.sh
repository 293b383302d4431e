#!/usr/bin/env bash
# Builds the fuzz targets with clang + libFuzzer and runs each for SECONDS (default 600),
# growing its corpus in fuzz/corpus/<target>. Crashers land in fuzz/findings/.
# Usage: fuzz/run-fuzzers.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBREVINOR_FUZZ=ON -DBREVINOR_TESTS=OFF -DBREVINOR_GUI=OFF \
  -DBREVINOR_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"
mkdir -p fuzz/findings
for t in "${targets[@]}"; do
  mkdir -p "fuzz/corpus/$t"
  echo "== $t for ${seconds}s"
  build-fuzz/fuzz/"$t" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="fuzz/findings/$t-" \
    -max_len=65536 -timeout=10 -rss_limit_mb=2048 "fuzz/corpus/$t" 2>&1 | tail -n 20
done
