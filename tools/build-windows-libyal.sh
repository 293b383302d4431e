#!/usr/bin/env bash
# Builds the image container libraries (libewf, libvhdi, libvmdk, libqcow) for mingw-w64
# targets from Debian's source packages, as static archives the Windows build links:
#   $BREVINOR_LIBYAL_CACHE/<arch>/lib/libewf.a, include/libewf.h, ...
# Each library is built once per architecture and source version: a stamp file named by
# both marks it done, so later builds (and CI machines that keep the cache) skip it. The
# source versions are those of the installed -dev packages, so that the Windows build reads
# images with the same library code as the Linux build.
# Only the library is built: no tools, no Python bindings, no translations, no threads
# (the program serialises its reads through each handle). The architectures build side by
# side: much of a build is a configure script, which uses one core.
# Usage: tools/build-windows-libyal.sh x86_64|i686 ...   (prints each one's prefix, in order)
set -euo pipefail
cd "$(dirname "$0")/.."
(($#)) || { echo "usage: $0 x86_64|i686 ..." >&2; exit 2; }
cache=${BREVINOR_LIBYAL_CACHE:-$HOME/.cache/brevinor-libyal}
libraries=(libewf libvhdi libvmdk libqcow)
mkdir -p "$cache/sources"

# apt-get source needs deb-src lines; a private list (and package index) in the cache
# leaves the machine's own apt configuration alone.
apt_dir=$cache/apt
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1
  -o APT::Sandbox::User=root)
fetch_index() {
  [[ -f $apt_dir/updated ]] && return
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename main" \
    >"$apt_dir/sources.list"
  apt-get -q "${apt_options[@]}" update >/dev/null
  touch "$apt_dir/updated"
}

version_of() {
  dpkg-query -W -f='${source:Version}' "$1-dev" 2>/dev/null ||
    { echo "$1-dev is not installed (tools/install-deps.sh installs it)" >&2; return 1; }
}

# fetch NAME: the unpacked source package, patched, in the cache.
fetch() {
  local name=$1 version
  version=$(version_of "$name")
  local sources=$cache/sources/$name-$version
  [[ -d $sources ]] && return
  fetch_index
  local download
  download=$(mktemp -d "$cache/sources/download.XXXXXX")
  (cd "$download" && apt-get -q "${apt_options[@]}" source "$name=$version" >/dev/null 2>&1) ||
    { echo "apt-get source $name=$version failed" >&2; rm -rf "$download"; exit 1; }
  mv "$download"/"$name"-*/ "$sources"
  rm -rf "$download"
}

# build ARCH NAME: the library NAME for ARCH, unless its stamp says it is there.
build() {
  local arch=$1 name=$2 version
  local triple=$arch-w64-mingw32 prefix=$cache/$arch
  version=$(version_of "$name")
  local stamp=$prefix/$name-$version.done
  [[ -f $stamp ]] && return
  mkdir -p "$prefix"
  local work
  work=$(mktemp -d "$cache/$arch-$name.XXXXXX")
  cp -a "$cache/sources/$name-$version/." "$work"
  echo "building $name $version for $triple" >&2
  (
    cd "$work"
    # Debian's patches touch configure.ac: the generated files are made newer again so that
    # make does not ask for the autotools to regenerate them.
    find . -name aclocal.m4 -exec touch {} +
    find . \( -name configure -o -name Makefile.in -o -name config.h.in \) -exec touch {} +
    ./configure -q --host="$triple" --prefix="$prefix" --enable-static --disable-shared --disable-nls \
      --disable-python --disable-multi-threading-support --enable-wide-character-type \
      --without-libfuse --without-openssl --without-zlib --without-libbfio-python CFLAGS="-O2" >/dev/null 2>&1
    # The directories the library needs: everything before the tools.
    local dirs=() dir
    for dir in $(sed -n '/^SUBDIRS *=/,/^$/p' Makefile.am | tr -d '\\' | tail -n +2); do
      dirs+=("$dir")
      [[ $dir == "$name" ]] && break
    done
    make -s -j2 SUBDIRS="${dirs[*]}" >/dev/null 2>&1
    make -s SUBDIRS="${dirs[*]}" install >/dev/null 2>&1
  ) || { echo "building $name for $triple failed (the build is left in $work)" >&2; return 1; }
  rm -rf "$work"
  rm -f "$prefix/$name"-*.done
  touch "$stamp"
}

for name in "${libraries[@]}"; do fetch "$name"; done
pids=()
for arch in "$@"; do
  (for name in "${libraries[@]}"; do build "$arch" "$name"; done) &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
((status == 0)) || exit 1
for arch in "$@"; do echo "$cache/$arch"; done
