# Sourced by the build scripts: the build directory and its CMake flags,
# build/ or, with MPT_SANITIZE set, build-sanitize/ with the address and
# undefined-behaviour sanitizers.
if [ -n "${MPT_SANITIZE:-}" ]; then
  dir=build-sanitize
  flags=(-DMPT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
else
  dir=build
  flags=()
fi
