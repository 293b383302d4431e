#!/usr/bin/env bash
# Writes what the command-line tool prints and recovers for every fixture into OUTDIR, so
# two builds can be compared byte for byte (diff -r): info --json, scan in every format with
# --streams, recover --all trees with each file's bytes and modification time, and the
# exit status and stderr of each command.
#   tools/capture-outputs.sh OUTDIR [BUILD_DIR] [EXTRA_IMAGE...]
set -euo pipefail
out=$1
build=${2:-build}
shift 2 || shift $#
cli=$build/brevinor-cli
c="$build"/fixtures/containers
images=("$build"/fixtures/*.img "$c"/{mbr.img,gpt.img,mbr.E01,gpt.vhd,mbr.vhdx,gpt.vmdk,gpt4k.qcow2,split.001}
        "$c"/{mbr.img,mbr.E01,mbr.vhdx}@{1,5} "$@")
mkdir -p "$out"
run() {  # NAME COMMAND...: stdout, stderr and the exit status of one command
    local name=$1; shift
    set +e
    "$@" >"$out/$name.out" 2>"$out/$name.err"
    echo $? >"$out/$name.rc"
    set -e
}
for image in "${images[@]}"; do
    [[ -e ${image%@[0-9]} ]] || continue
    base=$(basename "$image")
    run "$base.info" "$cli" info "$image" --json
    for format in table csv json bodyfile; do
        run "$base.scan-$format" "$cli" scan "$image" --format "$format" --streams
    done
    tree=$(mktemp -d)
    run "$base.recover-all" "$cli" recover "$image" --all -o "$tree/out" --streams
    # The recovered tree: each file's path, size, modification time and SHA-256.
    (cd "$tree/out" 2>/dev/null && find . -type f -printf '%p\t%s\t%T@\n' | sort |
        while IFS=$'\t' read -r path size mtime; do
            printf '%s\t%s\t%s\t%s\n' "$path" "$size" "$mtime" "$(sha256sum <"$path" | cut -d' ' -f1)"
        done) >"$out/$base.tree" || true
    rm -rf "$tree"
done
# stderr mentions temporary folders: keep it comparable.
sed -i -E 's#/tmp/tmp\.[A-Za-z0-9]+#/tmp/TMP#g' "$out"/*.err
