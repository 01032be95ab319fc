#!/usr/bin/env bash
# Time from launch until the window "Vexo" is mapped (the first screen is ready),
# for Vexo and for a bare Qt Quick window, N runs each, side by side.
# Usage: bench/arranque/medir.sh [BUILD_DIR] [N]
set -u
build="$(cd "${1:-$(dirname "$0")/../../build}" && pwd)"
n="${2:-7}"
# Runs inside a private X server.
if [ -z "${VEXO_BENCH_XVFB:-}" ]; then
  VEXO_BENCH_XVFB=1 exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" "$build" "$n"
fi
tmp="$(mktemp -d)"; trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"

medir() { # program -> milliseconds until a visible window titled Vexo
  local t0 t1 pid
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 & pid=$!
  until xdotool search --onlyvisible --name '^Vexo$' >/dev/null 2>&1; do sleep 0.005; done
  t1=$(date +%s%N)
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  echo $(( (t1 - t0) / 1000000 ))
}
mediana() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

base=(); vexo=()
for _ in $(seq "$n"); do
  base+=("$(medir "$build/bench/vexo-bench-ventana-vacia")")
  vexo+=("$(medir "$build/vexo")")
done
mb=$(printf '%s\n' "${base[@]}" | mediana)
mv=$(printf '%s\n' "${vexo[@]}" | mediana)
printf '%-28s %10s  %s\n' "arranque hasta ventana" "mediana ms" "corridas"
printf '%-28s %10s  %s\n' "ventana Qt Quick vacía" "$mb" "${base[*]}"
printf '%-28s %10s  %s\n' "vexo (pantalla de ingreso)" "$mv" "${vexo[*]}"
awk -v a="$mv" -v b="$mb" 'BEGIN {printf "razón vexo / base: %.2f\n", a / b}'
