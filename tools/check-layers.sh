#!/usr/bin/env bash
# Checks that every #include follows the layers, lowest first:
#   common/ -> platform/ -> volume/ -> scan/, recovery/ -> app/ -> ui/, ui_win32/, cli/
# A file may include headers of its own layer and of the layers below it; scan/ and
# recovery/ never include each other, nor ui/ and ui_win32/; cli/ stands beside the views
# and takes from app/ the texts it shares with the windows (the scan's log lines). tests/, fuzz/ and bench/ may include anything, and nothing includes them. No
# toolkit below the views: no Qt header and no Win32 header anywhere but ui/ (Qt),
# ui_win32/ (Win32) and the Win32 files of platform/ (platform/*_win32.*).
#
# Reads the sources only (no build needed). Prints file:line for each include that breaks a
# rule and exits 1; exits 0 when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."

# What each layer may include, besides itself.
declare -A allowed=(
  [common]=""
  [platform]="common"
  [volume]="common platform"
  [scan]="common platform volume"
  [recovery]="common platform volume"
  [app]="common platform volume scan recovery"
  [ui]="common platform volume scan recovery app"
  [ui_win32]="common platform volume scan recovery app"
  [cli]="common platform volume scan recovery app"
)
# Includes that break a rule today and are on their way out, as "file -> header".
declare -A known=(
)

qt='^Q[A-Za-z0-9_]*(/|$)|^Qt[A-Za-z]*/'
win32='^(windows|winbase|winuser|wingdi|winioctl|winnls|winreg|winternl|shellapi|shlobj|shobjidl|shlwapi|commctrl|commdlg|objbase|ole2|richedit|uxtheme|dwmapi|io)\.h$'

failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

for layer in common platform volume scan recovery app ui ui_win32 cli; do
  [[ -d $layer ]] || continue
  while IFS= read -r hit; do
    # hit: FILE:LINE:#include <header> or "header"
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    [[ ${rest#*:} =~ include[[:space:]]*[\<\"]([^\>\"]*) ]] || continue
    header=${BASH_REMATCH[1]}
    top=${header%%/*}
    if [[ $header == */* && (-v "allowed[$top]" || $top =~ ^(tests|fuzz|bench)$) && $top != "$layer" ]]; then
      if [[ " ${allowed[$layer]} " != *" $top "* && ! -v "known[$file -> $header]" ]]; then
        fail "$file:$line: $layer/ includes $header of $top/, a layer $layer/ may not use (it may use: ${allowed[$layer]:-none but itself})"
      fi
      continue
    fi
    if [[ $header =~ $qt && $layer != ui ]]; then
      fail "$file:$line: $layer/ includes the Qt header $header; only ui/ uses Qt"
    elif [[ ${header,,} =~ $win32 && $layer != ui_win32 && ! ($layer == platform && $file =~ _win32\.(cpp|h)$) ]]; then
      fail "$file:$line: $layer/ includes the Win32 header $header; only ui_win32/ and platform/*_win32.* use Win32"
    fi
  done < <(grep -rnE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$layer" || true)
done

if ((failures > 0)); then
  echo "check-layers: $failures include(s) against the layers (tools/check-layers.sh)" >&2
  exit 1
fi
