#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (address and undefined-
# behaviour sanitizers) in build-fuzz/ and runs each one from its seed corpus.
#   scripts/fuzz.sh                 every target for 20 s (what CI runs)
#   scripts/fuzz.sh 300             every target for 300 s
#   scripts/fuzz.sh 300 fuzz_srecord ...   only the targets named
# FUZZ_JOBS (default 1) targets run at once. Each run's log is in
# build-fuzz/fuzz/<target>.log; new inputs go to build-fuzz/fuzz/corpus/<target>
# (the seeds in fuzz/corpus/ are never changed), and an input that crashed or
# failed a meaning check is kept as build-fuzz/fuzz/<target>-crash-*.
# Without clang++ there is nothing to run: the script says so and succeeds.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
compiler=""
for c in clang++-14 clang++; do
  if command -v "$c" >/dev/null 2>&1; then compiler=$c; break; fi
done
if [ -z "$compiler" ]; then
  echo "fuzz.sh: no clang++ here; the fuzz targets are not run"
  exit 0
fi

dir=build-fuzz
cmake -S . -B "$dir" -DMPT_FUZZ=ON -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$(nproc 2>/dev/null || echo 2)" --target fuzz_targets

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

run_one() {
  # Absolute: a target works in a scratch directory of its own, where a
  # relative artifact path would not lead back here.
  local target=$1 out="$PWD/$dir/fuzz"
  mkdir -p "$out/corpus/$target"
  local extra=()
  # Whole codeplugs of 8192 bytes, and the bytes that choose how to use them.
  [ "$target" = fuzz_ext_codeplug ] && extra=(-max_len=8300)
  if "$out/$target" "${extra[@]}" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$out/$target-" "$out/corpus/$target" "fuzz/corpus/$target" \
       >"$out/$target.log" 2>&1; then
    echo "$target: $(grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec' "$out/$target.log" |
      tr '\n' ' ') $(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$out/$target.log" | tail -1)"
  else
    echo "$target: FAILED, see $out/$target.log"; tail -30 "$out/$target.log"
    return 1
  fi
}

failed=0
jobs=${FUZZ_JOBS:-1}
pids=()
for target in "${targets[@]}"; do
  run_one "$target" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed
