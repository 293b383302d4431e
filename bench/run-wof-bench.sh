#!/usr/bin/env bash
# Decompression throughput of the WOF decoders (XPRESS 4/8/16 KiB, LZX 32 KiB) against
# wimlib's own decompressor, on the same chunks made by wimlib's compressor. The input is
# what Windows compresses this way most: programs. By default 32 MiB of this machine's
# /usr/bin and /usr/lib binaries, or FILE.
#
# Usage: bench/run-wof-bench.sh [FILE]   (needs libwim15; ROUNDS=5)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build}
cmake -S "$here" -B "$build" -DBREVINOR_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target wof_decode_bench >/dev/null
input=${1:-}
if [[ -z $input ]]; then
    input=$(mktemp /tmp/wof-bench.XXXXXX)
    trap 'rm -f "$input"' EXIT
    find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -size +100k 2>/dev/null | sort | xargs cat 2>/dev/null |
        head -c $((32 * 1024 * 1024)) >"$input" || true
fi
"$build/bench/wof_decode_bench" "$input" "${ROUNDS:-5}"
