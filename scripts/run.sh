#!/usr/bin/env bash
# Installs what is missing, builds Tavorine and starts it (on a local SQLite database).
set -euo pipefail
TAVORINE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TAVORINE_ROOT
cd "$TAVORINE_ROOT"
bash scripts/setup.sh
source scripts/env.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTAVORINE_BUILD_TESTS=OFF -DTAVORINE_BUILD_BENCH=OFF
cmake --build build/release -j "$JOBS" --target tavorine
exec build/release/src/tavorine "$@"
