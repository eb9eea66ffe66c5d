#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each in turn, at low priority,
# for SECONDS_EACH seconds (600 unless given). New inputs go to build/fuzz/work/<target>, crashes
# and property violations to build/fuzz/artifacts/<target>/, the log to build/fuzz/logs/.
#   bash tests/fuzz/fuzz.sh [seconds] [target ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-600}"
shift || true
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  targets=(money brdate serveraddress likepattern errormapping layoutfile)
fi
build="$root/build/fuzz"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DTAVORINE_FUZZ=ON -DTAVORINE_BUILD_BENCH=OFF
fi
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"
mkdir -p "$build/logs"
for t in "${targets[@]}"; do
  mkdir -p "$build/work/$t" "$build/artifacts/$t"
  echo "== $t: ${seconds}s"
  nice -n 19 "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t/" "$build/work/$t" "$root/tests/fuzz/corpus/$t" \
    >"$build/logs/$t.log" 2>&1 || echo "$t: finding, see $build/logs/$t.log"
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|^#[0-9]+ +DONE|cov:" \
    "$build/logs/$t.log" | tail -n 3
done
