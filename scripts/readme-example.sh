#!/usr/bin/env bash
# Runs the README's by-hand example (the sh block under "Talking to a radio by
# hand") exactly as it is written there, after ./run.sh's build, so that the
# example cannot drift from what the programs do. CI runs it after the tests;
# it needs no terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
./run.sh --build-only
example=$(awk '/^## Talking to a radio by hand/ { section = 1 }
               section && /^```sh$/ { inside = 1; next }
               inside && /^```$/ { exit }
               inside { print }' README.md)
if [ -z "$example" ]; then
  echo "readme-example: README.md has no example under 'Talking to a radio by hand'" >&2
  exit 1
fi
printf '%s\n' "$example"
bash -euo pipefail -c "$example"
