#!/usr/bin/env bash
# Builds the program (Release) and its Debian package into build/package/.
set -euo pipefail
TAVORINE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TAVORINE_ROOT
cd "$TAVORINE_ROOT"
bash scripts/setup.sh
source scripts/env.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTAVORINE_BUILD_TESTS=OFF -DTAVORINE_BUILD_BENCH=OFF
cmake --build build/release -j "$JOBS" --target tavorine tavorine-boleto tavorine_package_files
mkdir -p build/package
(cd build/release && cpack -G DEB -B "$TAVORINE_ROOT/build/package")
rm -rf build/package/_CPack_Packages
# The program under another name is its installer: a user without the package installs it
# into ~/.local/opt/tavorine by running this file.
install -m 0755 build/release/src/tavorine build/package/tavorine-instalar
strip build/package/tavorine-instalar
ls -l build/package/*.deb build/package/tavorine-instalar
