#!/usr/bin/env bash
# Times the recovery of one large file against The Sleuth Kit's icat on the same image, in
# one run: rounds interleaved, medians of wall time, peak resident memory
# (/usr/bin/time -v), and the output's SHA-256 checked to be the same for both.
#
# Usage: bench/run-recovery-bench.sh IMAGE RECORD [BREVINOR_CLI]
#   ROUNDS=3 rounds; OUT=/var/tmp/brevinor-bench folder for the outputs (not the image's volume)
#   The big fixture: tests/fixtures/big.img.tar.xz, records 65 (4 GiB + 16 bytes) and 66 (sparse 5 GiB).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")/.." && pwd)
image=$1
record=$2
cli=${3:-$here/build/brevinor-cli}
rounds=${ROUNDS:-3}
out=${OUT:-/var/tmp/brevinor-bench}
mkdir -p "$out"
work=$(mktemp -d /tmp/brevinor-recovery-bench.XXXXXX)
trap 'rm -rf "$work"; rm -f "$out/bench-brevinor.out" "$out/bench-icat.out"' EXIT

run() {  # NAME COMMAND...: appends "wall_s peak_kb" to $work/NAME
    local name=$1; shift
    sync
    /usr/bin/time -f '%e %M' -o "$work/time" "$@"
    cat "$work/time" >>"$work/$name"
}
for ((i = 0; i < rounds; i++)); do
    rm -f "$out/bench-brevinor.out"
    run brevinor "$cli" recover "$image" --record "$record" -o "$out/bench-brevinor.out" >/dev/null
    run icat sh -c "icat '$image' '$record' >'$out/bench-icat.out'"
done
a=$(sha256sum <"$out/bench-brevinor.out" | cut -c1-64)
b=$(sha256sum <"$out/bench-icat.out" | cut -c1-64)
[[ $a == "$b" ]] && echo "same bytes: sha256 $a" || echo "DIFFERENT: brevinor $a, icat $b"
for name in brevinor icat; do
    printf '%-9s median wall %6.2f s   peak memory %7.1f MB   (%d rounds)\n' "$name" \
        "$(cut -d' ' -f1 "$work/$name" | median)" "$(cut -d' ' -f2 "$work/$name" | median | awk '{print $1 / 1024}')" "$rounds"
done
