#!/usr/bin/env bash
# Writes tests/fixtures/NAME.clusters.tsv for a fixture image: for each deleted file of
# NAME.manifest.tsv with its data outside its record, its unnamed $DATA's size, initialized
# size and clusters as The Sleuth Kit's istat lists them (0 for a sparse cluster). The map
# file tests measure what a scan says is unread against it.
#
# Usage: tools/make-data-clusters.sh build/fixtures sample   (needs sleuthkit)
set -euo pipefail
images=$1
name=$2
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$ROOT/tests/fixtures/$name.clusters.tsv
{
    echo "# istat of each deleted file with non-resident data: record, size, init_size, clusters"
    awk -F'\t' '!/^#/ && $4 == "1" && $6 != "record" { print $6 }' "$ROOT/tests/fixtures/$name.manifest.tsv" | sort -un |
    while read -r record; do
        istat "$images/$name.img" "$record" | awk -v record="$record" '
            /^Type: \$DATA \(128-[0-9]+\)   Name: N\/A   Non-Resident/ {
                match($0, / size: [0-9]+/); size = substr($0, RSTART + 7, RLENGTH - 7)
                match($0, /init_size: [0-9]+/); init = substr($0, RSTART + 11, RLENGTH - 11)
                inData = 1; next
            }
            /^Type: / { if (inData) exit; next }
            inData { for (i = 1; i <= NF; ++i) clusters = clusters " " $i }
            END { if (size != "") print record "\t" size "\t" init "\t" substr(clusters, 2) }'
    done
} > "$out"
echo "wrote $out"
