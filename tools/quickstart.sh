#!/usr/bin/env bash
# Installs what is missing, builds, and lists the deleted files of the bundled sample image.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh build
echo
build/brevinor-cli info build/fixtures/sample.img
echo
build/brevinor-cli scan build/fixtures/sample.img
