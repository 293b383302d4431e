#!/usr/bin/env bash
# Checks the .deb cpack made from this build: its control fields, that it unpacks into a
# clean root with everything in place (owned by root, nothing outside /usr), and that the
# programs it installs run from there. The root is made with dpkg -x and the installed
# programs run with the host's shared libraries (no chroot): what this checks is the
# package's own files and its computed dependencies, not a fresh system's library set.
# Usage: deb_package_test.sh PACKAGE_DIR BUILD_CLI FIXTURE_SAMPLE WITH_WINDOW(0|1)
set -euo pipefail
package_dir=$1 build_cli=$2 fixture_sample=$3 with_window=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

debs=("$package_dir"/brevinor_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "expected one brevinor_*.deb in $package_dir: ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "checking $deb (unpacked with dpkg -x; run with this machine's shared libraries)"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
version=$("$build_cli" --version | sed -n 's/^brevinor-cli //p')
[[ $(field Package) == brevinor ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', the program says '$version'"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture is '$(field Architecture)'"
[[ $(field Maintainer) == *'<'*@*'>' ]] || fail "Maintainer is '$(field Maintainer)'"
[[ -n $(field Section) && -n $(field Description) ]] || fail "no Section or Description"
depends=$(field Depends)
for library in libc6 libstdc++6 libicu; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
if [[ $with_window == 1 && $depends != *libqt6widgets6* ]]; then fail "Depends lacks Qt: $depends"; fi
# The container libraries are loaded only when an image needs them: recommended, never required.
if [[ $depends =~ lib(ewf|vhdi|vmdk|qcow) ]]; then fail "Depends names a container library: $depends"; fi
recommends=$(field Recommends || true)
for library in libewf libvhdi libvmdk libqcow; do
  if "$build_cli" --version | grep -q "($library)" && [[ $recommends != *"$library"* ]]; then
    fail "the program reads $library's images but Recommends lacks it: '$recommends'"
  fi
done

# Contents: everything under /usr, owned by root.
dpkg-deb -c "$deb" >"$work/contents"
if awk '$6 !~ /^\.\/(usr\/.*)?$/' "$work/contents" | grep -q .; then fail "files outside /usr:"; awk '$6 !~ /^\.\/(usr\/.*)?$/' "$work/contents"; fi
if awk '$2 != "root/root"' "$work/contents" | grep -q .; then fail "files not owned by root:"; awk '$2 != "root/root"' "$work/contents" | head; fi

dpkg -x "$deb" "$root"
expected=(usr/bin/brevinor-cli usr/share/man/man1/brevinor-cli.1.gz usr/share/brevinor/sample.img
  usr/share/doc/brevinor/README.md usr/share/doc/brevinor/copyright)
if [[ $with_window == 1 ]]; then
  expected+=(usr/bin/brevinor usr/share/applications/brevinor.desktop
    usr/share/icons/hicolor/16x16/apps/brevinor.png usr/share/icons/hicolor/32x32/apps/brevinor.png)
fi
for file in "${expected[@]}"; do
  [[ -f $root/$file ]] || fail "not installed: /$file"
done
cli=$root/usr/bin/brevinor-cli

# The installed programs must not look for libraries in the build folder.
for program in "$root"/usr/bin/*; do
  if readelf -d "$program" | grep -E 'R(UN)?PATH'; then fail "$program keeps a library path"; fi
done

# The installed command-line tool: the same version and formats, and the same scan of the
# installed sample as the build's own program gives of the fixture.
cmp -s "$root/usr/share/brevinor/sample.img" "$fixture_sample" || fail "the installed sample is not the fixture"
diff <("$build_cli" --version) <("$cli" --version) || fail "the installed --version differs from the build's"
if "$cli" scan "$root/usr/share/brevinor/sample.img" --format csv >"$work/installed.csv"; then
  "$build_cli" scan "$fixture_sample" --format csv >"$work/built.csv"
  diff "$work/built.csv" "$work/installed.csv" || fail "the installed program's scan of the sample differs"
  [[ $(wc -l <"$work/installed.csv") -gt 1 ]] || fail "the scan of the sample lists no file"
else
  fail "the installed brevinor-cli could not scan the installed sample"
fi

# The manual page renders without a warning and has every command the program has.
manpage=$root/usr/share/man/man1/brevinor-cli.1.gz
if [[ -f $manpage ]]; then
  man_out=$(MANWIDTH=80 man --warnings -l "$manpage" 2>"$work/man.err") || fail "man -l failed"
  [[ ! -s $work/man.err ]] || { fail "man -l warned:"; cat "$work/man.err"; }
  for command in info scan recover partitions; do
    grep -q "^   $command\$" <<<"$man_out" || fail "the manual page has no section for $command"
  done
  for option in --deep-read-size --overwrite --json; do
    grep -q -- "$option" <<<"$man_out" || fail "the manual page lacks $option"
  done
  if grep -qF "$(dirname "$build_cli")" <<<"$man_out"; then fail "the manual page names the build folder"; fi
fi

if [[ $with_window == 1 ]]; then
  desktop=$root/usr/share/applications/brevinor.desktop
  if command -v desktop-file-validate >/dev/null; then
    # Hints (two main categories, as asked for) are fine; warnings and errors are not.
    desktop-file-validate "$desktop" >"$work/desktop.out" 2>&1 || fail "desktop-file-validate failed"
    if grep -E ': (error|warning):' "$work/desktop.out"; then fail "the desktop entry is not valid"; fi
  else
    echo "desktop-file-validate is not installed: the desktop entry's keys are checked by hand"
    for key in Type=Application Name= Exec= Icon= Categories=; do
      grep -q "^$key" "$desktop" || fail "the desktop entry lacks $key"
    done
  fi
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [[ -x $root/usr/bin/$exec_program ]] || fail "the desktop entry starts '$exec_program', not installed"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  compgen -G "$root/usr/share/icons/hicolor/*/apps/$icon.png" >/dev/null || fail "no icon named $icon"
  # The installed window starts (off screen), sorts made-up rows and exits.
  QT_QPA_PLATFORM=offscreen "$root/usr/bin/brevinor" --bench-sort 100 >/dev/null 2>"$work/window.err" ||
    { fail "the installed brevinor did not run"; cat "$work/window.err"; }
fi

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the package installs and runs"
