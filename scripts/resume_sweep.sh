#!/usr/bin/env bash
# The resume sweep, run by hand: whole upgrades of four simulated radios cut
# short at every step (power cuts, mptupg killed, a lost reply, power cuts
# after every 2.5 % of the PC's bytes), each finished by the next attempt and
# compared with an upgrade never interrupted. It takes minutes, so CTest runs
# only a few of its points (test_resume); this runs them all in parallel
# shards and prints the failures.
#   scripts/resume_sweep.sh [SHARDS] [GTEST_FILTER]
#   MPT_SANITIZE=1 scripts/resume_sweep.sh   the same in build-sanitize/
# e.g. scripts/resume_sweep.sh 8 'Sweep/ResumeSweep.*/demo_Kill_*'
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

if [ -n "${MPT_SANITIZE:-}" ]; then
  dir=build-sanitize
  flags=(-DMPT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
else
  dir=build
  flags=()
fi
shards=${1:-$(nproc 2>/dev/null || echo 2)}
filter=${2:-'Sweep/*'}
cmake -S . -B "$dir" -DMPT_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc 2>/dev/null || echo 2)" --target resume_sweep mptupg mkimage

logs=$(mktemp -d /tmp/mpt-resume-sweep-XXXXXX)
pids=()
for ((i = 0; i < shards; i++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
    "$dir/tests/e2e/resume_sweep" --gtest_filter="$filter" >"$logs/shard$i.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

passed=$(cat "$logs"/shard*.log | grep '^\[       OK \]' | sort -u | wc -l)
skipped=$(cat "$logs"/shard*.log | grep '^\[  SKIPPED \]' | sed 's/ (.*//' | sort -u | wc -l)
echo "resume sweep: $passed points passed; $skipped skipped (a frame the radio's upgrade does not have," \
  "or the same frame as another point); logs in $logs"
if [ "$status" -ne 0 ]; then
  grep -h '^\[  FAILED  \].*(' "$logs"/shard*.log || true
  echo "resume sweep: FAILED" >&2
fi
exit "$status"
