#!/usr/bin/env bash
# The kill-test figure: the reliability kill test with many kills (200 unless given) on SQLite,
# and on the throwaway PostgreSQL server too when `--server` is given. Prints runs, corrupt
# databases and half-done units per engine.
#   bash bench/killtest.sh [kills] [--server]
set -euo pipefail
TAVORINE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TAVORINE_ROOT
cd "$TAVORINE_ROOT"
kills="${1:-200}"
source scripts/env.sh
if [[ "${2:-}" == "--server" ]]; then
  source scripts/pgtest.sh
fi
build=build/test
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVORINE_SANITIZE=OFF
fi
cmake --build "$build" -j2 --target tst_killtest station
log="$(mktemp)"
status=0
# Many kills take longer than the test library's five minutes per test function.
(cd "$build" && TAVORINE_KILLS="$kills" QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=7200000 \
  TAVORINE_TEST_ROOT="$PWD/testruns" tests/reliability/tst_killtest) >"$log" 2>&1 || status=$?
grep -E "kill test \(|half-done:|^(FAIL|PASS|SKIP)" "$log" | sed 's/^QINFO *: //'
echo "details: $log"
exit "$status"
