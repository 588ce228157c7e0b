#!/usr/bin/env bash
# The demo of ./run.sh, on programs already built: mptupg in the demo
# directory, where a packed image file is made anew with mkimage (it follows
# the build), against the simulated radio or a real one.
#
# The simulated radio is the demo's old radio (radiosim --demo) the first time;
# its memory (EEPROMs and FLASH) is kept in demo.mem in the demo directory, and
# every later run starts from there, as a radio that was switched off and on.
# It runs in a session of its own, so that the Ctrl-C meant for mptupg does not
# switch the radio off too; it is stopped (SIGTERM, when it saves its memory)
# once mptupg has ended, whatever ended it. Its pid is in radiosim.pid in the
# demo directory while it runs: `kill $(cat radiosim.pid)` is a power cut.
#
# ./run.sh --station N is a station of N simulated radios of different kinds,
# new each time, in the station folder of the demo directory.
#
#   MPT_BIN       the programs (default build)
#   MPT_DEMO_DIR  the demo directory (default $MPT_BIN/demo)
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
usage: ./run.sh [--fresh] [--fast] [mptupg's options: -B<c> -C2 --port PATH --verify ...]
       ./run.sh --station N [--fast] [mptupg's options]
       ./run.sh --build-only
Runs mptupg in build/demo against the simulated radio (or the radio on
$MPTUPG_COM1, $MPTUPG_COM2 with -C2, or --port PATH).
  (none)        the simulated radio as it was left by the last run (the first
                time: an old radio to upgrade), bytes at the real line rate
  --fresh       start from a new old radio: the kept radio memory is thrown away
  --fast        the simulated radio answers at once, not at the line rate
  --station N   mptupg --station on N (1 to 8) new simulated radios of
                different kinds; each has a control FIFO (in another terminal:
                echo disconnect > build/demo/station/control1 pulls radio 1)
  --build-only  build the programs and the demo's image file, run nothing
The radio's memory is kept in build/demo/demo.mem. In another terminal,
kill $(cat build/demo/radiosim.pid) switches the simulated radio off.
Other options go to mptupg (build/mptupg --help).
EOF
}

bin=$(cd "${MPT_BIN:-build}" && pwd)
demo=${MPT_DEMO_DIR:-$bin/demo}
memory=demo.mem      # in the demo directory
pid_file=radiosim.pid

fresh=
pace=--pace
build_only=
mptupg_args=()
port_var=MPTUPG_COM1
port_option=
station=
if [ "${1:-}" = --station ]; then
  station=${2:-4}
  case "$station" in [1-8]) ;; *) echo "run.sh --station N: N is 1 to 8" >&2; exit 2 ;; esac
  shift; [ $# -gt 0 ] && shift
fi
for arg in "$@"; do
  case "$arg" in
    --help|-h) usage; exit 0 ;;
    --fresh) fresh=1 ;;
    --fast) pace= ;;
    --build-only) build_only=1 ;;
    *)
      case "$arg" in
        -[cC]2*) port_var=MPTUPG_COM2 ;;
        --port|--port=*) port_option=1 ;;
      esac
      mptupg_args+=("$arg") ;;
  esac
done

mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
shown=${demo#"$PWD/"}   # as the technician typed it, from the checkout
# Made beside it and renamed into place, and only when the build changed it:
# an mptupg already running in the directory goes on reading the file it checked.
"$bin/mkimage" --pattern -o "$demo/mpt_stg4.img.new"
if cmp -s "$demo/mpt_stg4.img.new" "$demo/mpt_stg4.img"; then
  rm -f "$demo/mpt_stg4.img.new"
else
  mv -f "$demo/mpt_stg4.img.new" "$demo/mpt_stg4.img"
fi
[ -n "$build_only" ] && exit 0

if [ -n "$station" ]; then
  # Radios of different kinds, as a depot's batch: the demo's old radio, one
  # of the earliest layout, one with four entries and a dirty M_8, one whose
  # codeplug does not convert, and so on.
  kinds=("" "--model-type 11 --codeplug 30" "--model-type 9 --m8 dirty --codeplug 36 --codeplug-entries 4"
         "--codeplug 35" "--model-type 20" "--codeplug 31" "--model-type 11 --codeplug 34" "--model-type 9")
  station_pids=()
  stop_station_radios() {
    trap '' INT TERM HUP
    [ ${#station_pids[@]} -gt 0 ] || return 0
    kill -TERM "${station_pids[@]}" 2>/dev/null || true
    wait "${station_pids[@]}" 2>/dev/null || true
  }
  trap stop_station_radios EXIT
  rm -rf "$demo/station" && mkdir -p "$demo/station"
  ports=()
  for i in $(seq 1 "$station"); do
    link=station/port$i
    # setsid: out of reach of the terminal's Ctrl-C, which is the station's.
    # shellcheck disable=SC2086  # the kind's options are words
    setsid "$bin/radiosim" --demo ${kinds[$((i - 1))]} --serial "DEPOT0000$i" $pace \
      --control "$demo/station/control$i" --link "$demo/$link" >"$demo/station/radio$i.out" &
    station_pids+=("$!")
    ports+=("$link")
  done
  for link in "${ports[@]}"; do
    for _ in $(seq 100); do [ -L "$demo/$link" ] && break; sleep 0.05; done
    [ -L "$demo/$link" ] || { echo "run.sh: the simulated radio on $link did not start" >&2; exit 1; }
  done
  echo "Simulated radios on ${ports[*]} (in $shown); pull one: echo disconnect > $shown/station/control1"
  cd "$demo"
  trap ':' TERM HUP
  "$bin/mptupg" --station "${mptupg_args[@]}" "${ports[@]}"
  exit
fi

real_radio=
if [ -n "$port_option" ]; then
  real_radio="the port given with --port"
elif [ -n "${!port_var:-}" ]; then
  real_radio="$port_var=${!port_var}"
fi
if [ -n "$real_radio" ] && { [ -n "$fresh" ] || [ -z "$pace" ]; }; then
  echo "run.sh: --fresh and --fast are for the simulated radio, and $real_radio names a real one" >&2
  exit 2
fi

sim_pid=
sim_started=
cleanup() {
  # A second Ctrl-C, or the hang-up that a closing terminal sends each job
  # again, must not cut this short: the radio's memory would not be saved.
  trap '' INT TERM HUP
  if [ -n "$sim_pid" ]; then
    # The radio saves its memory as it stops; wait for that before the
    # terminal is given back.
    kill -TERM "$sim_pid" 2>/dev/null || true
    local saved=0
    wait "$sim_pid" 2>/dev/null || saved=$?
    rm -f "$demo/$pid_file"
    # A terminal that is gone takes no more lines: that is no failure here.
    if [ "$saved" -eq 0 ] && [ -f "$demo/$memory" ]; then
      echo "The simulated radio is switched off; its memory is kept in $shown/$memory." || true
      echo "./run.sh goes on with this radio; ./run.sh --fresh starts with a new old radio." || true
    elif [ -n "$sim_started" ]; then
      echo "run.sh: the simulated radio's memory was not kept (radiosim's words above)." || true
    fi
  fi
}
trap cleanup EXIT

if [ -z "$real_radio" ]; then
  cd "$demo"
  # One simulated radio per memory file: a second one would save its copy over
  # the radio that an upgrade is changing.
  if [ -f "$pid_file" ] && running=$(cat "$pid_file") && [ -n "$running" ] &&
     grep -qs radiosim "/proc/$running/cmdline"; then
    echo "run.sh: the simulated radio of another ./run.sh (pid $running) is using $shown" >&2
    exit 1
  fi
  if [ -n "$fresh" ]; then
    rm -f "$memory"
    echo "A new old radio: the kept radio memory is thrown away."
  elif [ -f "$memory" ]; then
    echo "The simulated radio as the last run left it ($shown/$memory)."
  fi
  # setsid: a process group of its own, out of reach of the terminal's Ctrl-C,
  # Ctrl-Z and hang-up; the clean-up above stops it.
  coproc SIM { exec setsid "$bin/radiosim" --demo --memory "$memory" $pace; }
  sim_pid=$SIM_PID
  echo "$sim_pid" >"$pid_file"
  if ! read -r slave <&"${SIM[0]}"; then
    echo "run.sh: the simulated radio did not start (radiosim's words above)" >&2
    [ -f "$memory" ] && echo "run.sh: ./run.sh --fresh starts from a new old radio, without $shown/$memory" >&2
    exit 1
  fi
  sim_started=1
  export "$port_var=$slave"
  echo "Simulated radio on $slave (pid $sim_pid)"
fi
cd "$demo"
# A hang-up or SIGTERM waits until mptupg has ended (from a closing terminal
# mptupg has it too, and stops between two frames), so that the radio is
# switched off after it, as after Ctrl-C. A trap, not '': mptupg must not
# inherit the signals ignored.
trap ':' TERM HUP
"$bin/mptupg" "${mptupg_args[@]}"
