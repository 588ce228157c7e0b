#!/usr/bin/env bash
# Builds the programs and runs mptupg, against the simulated radio unless a
# real radio's port is named (MPTUPG_COM1, or MPTUPG_COM2 with -C2, or --port).
# The simulated radio runs at the real line rate and keeps its memory between
# runs, so an upgrade cut short goes on at the next ./run.sh as a real radio's
# would. scripts/demo.sh runs it; `./run.sh --help` lists the options.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target mptupg mptcmd mptconv radiosim mkimage
exec scripts/demo.sh "$@"
