#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the tests.
#   ./test.sh                 build in build/ and run every test
#   MPT_SANITIZE=1 ./test.sh  the same in build-sanitize/ with the address and
#                             undefined-behaviour sanitizers
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

. scripts/build-dir.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" -DMPT_WERROR=ON "${flags[@]}"
cmake --build "$dir" -j"$jobs"
# Most tests wait on a simulated radio's line rather than on the processor:
# on a small machine twice as many run side by side as there are processors.
test_jobs=$(( jobs < 4 ? jobs * 2 : jobs + 4 ))
ctest --test-dir "$dir" --output-on-failure -j"$test_jobs"
