#!/usr/bin/env bash
# The resume sweeps, run by hand. The step sweep (resume_sweep): whole
# upgrades of four simulated radios cut short at every step (power cuts,
# mptupg killed, a lost reply, power cuts after every 2.5 % of the PC's bytes).
# The frame sweep (resume_frame_sweep): the demo radio's upgrade with the power
# cut between every two frames and half-way into every 20th, mptupg killed at
# every 20th frame (while it waits for the frame's answer, and on the run),
# and 20 points with a second power cut during the first
# resume. Each point is finished by the next attempt and compared with an
# upgrade never interrupted. It takes minutes, so CTest runs only a few of the
# points (test_resume); this runs them all in parallel shards, prints the
# counts of each kind and the failures.
#   scripts/resume_sweep.sh [SHARDS] [GTEST_FILTER] [PROGRAMS]
#   MPT_SANITIZE=1 scripts/resume_sweep.sh   the same in build-sanitize/
# PROGRAMS: "resume_sweep resume_frame_sweep" (the default), or one of them.
# e.g. scripts/resume_sweep.sh 8 'Sweep/ResumeSweep.*/demo_Kill_*' resume_sweep
#      scripts/resume_sweep.sh 10 'FrameSweep.*' resume_frame_sweep
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

. scripts/build-dir.sh
shards=${1:-$(nproc 2>/dev/null || echo 2)}
filter=${2:-'*'}
read -r -a programs <<<"${3:-resume_sweep resume_frame_sweep}"
cmake -S . -B "$dir" -DMPT_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc 2>/dev/null || echo 2)" --target "${programs[@]}" mptupg mkimage

logs=$(mktemp -d /tmp/mpt-resume-sweep-XXXXXX)
status=0
for program in "${programs[@]}"; do
  start=$(date +%s)
  pids=()
  for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
      "$dir/tests/e2e/$program" --gtest_filter="$filter" >"$logs/$program.shard$i.log" 2>&1 &
    pids+=($!)
  done
  program_status=0
  for pid in "${pids[@]}"; do wait "$pid" || program_status=1; done
  seconds=$(($(date +%s) - start))

  ok=$(cat "$logs/$program".shard*.log | grep '^\[       OK \]' | sed "s/ (.*//" | sort -u || true)
  failed=$(cat "$logs/$program".shard*.log | grep '^\[  FAILED  \].*(' | sed "s/ (.*//" | sort -u || true)
  skipped=$(cat "$logs/$program".shard*.log | grep '^\[  SKIPPED \]' | sed "s/ (.*//" | sort -u || true)
  count() { if [ -z "$1" ]; then echo 0; else grep -c -- "$2" <<<"$1" || true; fi; }
  echo "$program: $(count "$ok" .) points recovered, $(count "$failed" .) failed," \
    "$(count "$skipped" .) skipped (no such frame in the radio's upgrade, or the same frame as another point)" \
    "in ${seconds} s on $shards shards"
  if [ "$program" = resume_frame_sweep ]; then
    kinds=('_PowerCut_after_frame_[0-9]*$' 'power cut between two frames'
           '_PowerCut_in_frame_[0-9]*$' 'power cut half-way into a frame'
           '_Kill_in_frame_[0-9]*$' 'mptupg killed waiting for a frame'
           '_KillRunning_in_frame_[0-9]*$' 'mptupg killed on the run'
           '_then_in_resume_' 'a second power cut in the first resume')
    for ((k = 0; k < ${#kinds[@]}; k += 2)); do
      echo "  ${kinds[k + 1]}: $(count "$ok" "${kinds[k]}") recovered, $(count "$failed" "${kinds[k]}") failed"
    done
  fi
  if [ "$program_status" -ne 0 ]; then
    [ -n "$failed" ] && echo "$failed"
    status=1
  fi
done
echo "logs in $logs"
[ "$status" -eq 0 ] || echo "resume sweep: FAILED" >&2
exit "$status"
