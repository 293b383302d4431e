#!/bin/sh
# Writes brevinor-cli's manual page from the program's own help texts, so that the page
# says what the program it ships with says: the build runs it after brevinor-cli is built.
# Usage: make-manpage.sh BREVINOR_CLI OUTPUT   (OUTPUT ending in .gz is compressed as Debian wants)
set -eu
cli=$1
out=$2
here=$(dirname "$0")
version=$("$cli" --version | sed -n 1p)
formats=$("$cli" --version | sed 1d)
top=$("$cli" --help)
subcommands=$(printf '%s\n' "$top" | awk '/^Subcommands:/ { on = 1; next } on && /^[^ ]/ { on = 0 } on && NF { print $1 }')
[ -n "$subcommands" ] || { echo "make-manpage.sh: no subcommands in $cli --help" >&2; exit 1; }
{
    printf '%s\n' "$top"
    for command in $subcommands; do
        printf '\f%s\n' "$command"
        "$cli" "$command" --help
    done
} | awk -v version="$version" -v formats="$formats" -f "$here/help-to-roff.awk" >"$out.tmp"
case $out in
    *.gz) gzip -9nc "$out.tmp" >"$out.gz.tmp" && rm "$out.tmp" && mv "$out.gz.tmp" "$out" ;;
    *) mv "$out.tmp" "$out" ;;
esac
