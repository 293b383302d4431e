# Shared by the benchmark scripts (sourced): the median of a column of numbers, and the
# byte extents of an NTFS volume's MFT.

# median: the median of the numbers on stdin, one per line (the mean of the middle two
# for an even count).
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# mft_extents VOLUME: the MFT's extents, one "byte_offset byte_length" line each, from The
# Sleuth Kit's view of $MFT (fsstat for the cluster size, istat of record 0 for its runs).
mft_extents() {
    local cluster
    cluster=$(fsstat "$1" | awk -F': ' '/^Cluster Size/ {print $2; exit}')
    istat "$1" 0 | awk -v cs="$cluster" '
        /^Type: \$DATA \(128-/ {on = 1; next}
        /^Type:/ {on = 0}
        on { for (i = 1; i <= NF; i++) { c = $i + 0
                 if (n > 0 && c == prev + 1) { len++ } else { if (n > 0) print start * cs, len * cs; start = c; len = 1; n++ }
                 prev = c } }
        END { if (n > 0) print start * cs, len * cs }'
}
