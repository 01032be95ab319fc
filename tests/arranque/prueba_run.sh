#!/usr/bin/env bash
# Runs `scripts/run --prueba` against the build folder $2, in a network
# namespace of its own (so port 8750 is never another run's) and under Xvfb.
set -u
raiz="$1"
build="$2"
if [ "$(id -u)" -eq 0 ]; then
  aislar=(unshare -n)
elif unshare -rn true 2>/dev/null; then
  aislar=(unshare -rn)
else
  echo "SKIP: no se puede crear un espacio de red propio (unshare -n)"
  exit 77
fi
# shellcheck disable=SC2016
exec "${aislar[@]}" bash -c '
  ip link set lo up || exit 1
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x800x24" \
    env VEXO_BUILD_DIR="$2" "$1/scripts/run" --prueba' _ "$raiz" "$build"
