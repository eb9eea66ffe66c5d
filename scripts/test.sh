#!/usr/bin/env bash
# Installs what is missing, builds Tavorine and runs every test twice: in a normal build and
# in an AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
TAVORINE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TAVORINE_ROOT
cd "$TAVORINE_ROOT"
bash scripts/setup.sh
source scripts/env.sh
# A throwaway PostgreSQL cluster: every data test runs on SQLite and on it, and a server test
# fails instead of being skipped when the cluster is missing.
source scripts/pgtest.sh
export TAVORINE_REQUIRE_PG=1

run_suite() {
  local dir="$1"
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@"
  cmake --build "$dir" -j "$JOBS"
  (cd "$dir" && ctest --output-on-failure -j "$JOBS")
}

echo "== Camadas (includes na ordem das pastas) =="
bash scripts/check-layers.sh
echo "== Testes (build normal) =="
run_suite build/test -DTAVORINE_SANITIZE=OFF
echo "== Pacote Debian (do build normal) =="
bash tests/package/package-test.sh build/test
echo "== Testes (AddressSanitizer + UndefinedBehaviorSanitizer) =="
run_suite build/asan -DTAVORINE_SANITIZE=ON -DTAVORINE_BUILD_BENCH=OFF
