#!/usr/bin/env bash
# Builds and runs mptupg. With MPTUPG_COM1 (or MPTUPG_COM2 and -C2) naming the
# radio's serial port it talks to that radio; otherwise it starts the simulated
# radio on a pseudo-terminal (an old radio to upgrade) and talks to it. It runs in build/demo, where a
# packed image file is made anew with mkimage.
#   ./run.sh [-B<c>] [-C2]
#   ./run.sh --build-only     builds the programs and the demo's image file, runs nothing
#   ./run.sh --station N [mptupg options]
#                             a station of N (1-8) simulated radios of different
#                             kinds, paced at the line rate, each with a control
#                             FIFO build/demo/station/controlI (echo disconnect >...)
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
cleanup() { [ -n "$sim_pid" ] && kill $sim_pid 2>/dev/null && wait $sim_pid 2>/dev/null; true; }
trap cleanup EXIT

if [ "${1:-}" = --station ]; then
  count=${2:-4}
  case "$count" in [1-8]) ;; *) echo "run.sh --station N: N is 1 to 8" >&2; exit 2 ;; esac
  shift; [ $# -gt 0 ] && shift
  # Radios of different kinds, as a depot's batch: the demo's old radio, one
  # of the earliest layout, one with four entries and a dirty M_8, one whose
  # codeplug does not convert, and so on.
  kinds=("" "--model-type 11 --codeplug 30" "--model-type 9 --m8 dirty --codeplug 36 --codeplug-entries 4"
         "--codeplug 35" "--model-type 20" "--codeplug 31" "--model-type 11 --codeplug 34" "--model-type 9")
  rm -rf "$demo/station" && mkdir -p "$demo/station"
  ports=()
  for i in $(seq 1 "$count"); do
    link=station/port$i
    # shellcheck disable=SC2086  # the kind's options are words
    build/radiosim --demo ${kinds[$((i - 1))]} --serial "DEPOT0000$i" --pace \
      --control "$demo/station/control$i" --link "$demo/$link" >"$demo/station/radio$i.out" &
    sim_pid="$sim_pid $!"
    ports+=("$link")
  done
  for link in "${ports[@]}"; do
    for _ in $(seq 100); do [ -L "$demo/$link" ] && break; sleep 0.05; done
  done
  echo "Simulated radios on ${ports[*]} (in $demo); pull one: echo disconnect > $demo/station/control1"
  (cd "$demo" && ../mptupg --station "$@" "${ports[@]}")
  exit
fi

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
