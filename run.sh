#!/usr/bin/env bash
# Builds and runs mptupg. With MPTUPG_COM1 (or MPTUPG_COM2 and -C2) naming the
# radio's serial port it talks to that radio; otherwise it starts the simulated
# radio on a pseudo-terminal (an old radio to upgrade) and talks to it. It runs in build/demo, where a
# packed image file is made anew with mkimage.
#   ./run.sh [-B<c>] [-C2]
#   ./run.sh --build-only     builds the programs and the demo's image file, runs nothing
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target mptupg mptcmd mptconv radiosim mkimage

demo=build/demo
mkdir -p "$demo"
build/mkimage --pattern -o "$demo/mpt_stg4.img"  # made anew: it follows the build
[ "${1:-}" = --build-only ] && exit 0

sim_pid=
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null; true; }
trap cleanup EXIT

port_var=MPTUPG_COM1
for arg in "$@"; do case "$arg" in -[cC]2*) port_var=MPTUPG_COM2 ;; esac; done
if [ -z "${!port_var:-}" ]; then
  # An old radio, as a technician meets one in the field (radiosim --help):
  # each run starts from the same old radio.
  coproc SIM { exec build/radiosim --demo; }
  sim_pid=$SIM_PID
  read -r slave <&"${SIM[0]}"
  export "$port_var=$slave"
  echo "Simulated radio on $slave"
fi
(cd "$demo" && ../mptupg "$@")
