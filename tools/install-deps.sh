#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Brevinor.
set -euo pipefail
packages=(
  build-essential cmake pkg-config xz-utils fonts-dejavu-core shared-mime-info
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libblkid-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libicu-dev
  clang libclang-rt-14-dev
  libewf-dev libvhdi-dev libvmdk-dev libqcow-dev
  fdisk ewf-tools qemu-utils
  xvfb xauth imagemagick
  # The Ctrl-C and resumed-scan tests slow the program's reads by tracing them.
  strace
  # The package test validates the desktop entry and renders the manual page.
  desktop-file-utils man-db
  # The Windows build: mingw-w64 cross compilers, GoogleTest's source, and Wine (64-bit) to
  # run the tests. wine32 is left out: it needs the i386 architecture and a kernel that
  # runs 32-bit programs, so the 32-bit build is checked by building it.
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest wine wine64
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
