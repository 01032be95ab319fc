#!/usr/bin/env bash
# Start-up time: from launch to the first frame the scene graph renders, for
# Vexo's sign-in screen (no stored session), for Vexo's files screen (a stored
# session, against `vexo-servicio --demo`), for a bare Qt Quick window and for
# the least a Material-style Qt Quick Controls window shows (a title, a field,
# a button: what the controls themselves cost), each started and measured the
# same way: primer_cuadro.so is preloaded into the
# program and prints the time of its first rendered frame (and the CPU time used
# until then), then ends it. N runs of each, interleaved, with software
# rendering and with OpenGL (llvmpipe) under Xvfb; medians and ratios to the
# bare window (and, last column, to the Material form), side by side.
# Usage: bench/arranque/medir.sh [BUILD_DIR] [N] [CAPTURE_DIR]
#   CAPTURE_DIR: also save the first frame of each case's first run (PNG).
#   VEXO_BENCH_SONDA=path: the preloaded probe (default BUILD_DIR/bench/...).
set -u
build="$(cd "${1:-$(dirname "$0")/../../build}" && pwd)"
n="${2:-7}"
capturas="${3:-}"
[ -n "$capturas" ] && capturas="$(mkdir -p "$capturas" && cd "$capturas" && pwd)"
script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
# Own network namespace (the demo service's port is fixed), a private X server
# and a session bus, as on a desktop.
if [ -z "${VEXO_BENCH_DENTRO:-}" ]; then
  exec unshare -n bash -c 'ip link set lo up; VEXO_BENCH_DENTRO=1 exec xvfb-run -a -s "-screen 0 1400x900x24" \
    dbus-run-session -- "$0" "$@" 2>/dev/null' "$script" "$build" "$n" "$capturas"
fi
sonda="${VEXO_BENCH_SONDA:-$build/bench/vexo-bench-primer-cuadro.so}"
base="$build/bench/vexo-bench-ventana-vacia"
material="$build/bench/vexo-bench-ventana-material"
for f in "$sonda" "$base" "$material" "$build/vexo" "$build/vexo-cli" "$build/servicio/vexo-servicio"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "falta $f (compile vexo, vexo-cli, vexo-servicio y bench/arranque)" >&2; exit 1; }
done

tmp="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$tmp"' EXIT

# The demo service, and a home whose protected store holds ana's session.
"$build/servicio/vexo-servicio" --datos "$tmp/servicio" --demo >/dev/null 2>&1 &
for _ in $(seq 200); do
  curl -s -o /dev/null http://127.0.0.1:8750/ && break
  sleep 0.05
done
hogar() { # folder -> a fresh home, XDG folders inside it
  mkdir -p "$1/h/.local/share" "$1/h/.config" "$1/r"
  chmod 700 "$1/r"
}
hogar "$tmp/sesion"
echo vexo-demo-1 | HOME="$tmp/sesion/h" XDG_DATA_HOME="$tmp/sesion/h/.local/share" \
  XDG_CONFIG_HOME="$tmp/sesion/h/.config" XDG_RUNTIME_DIR="$tmp/sesion/r" \
  "$build/vexo-cli" ingresar ana@vexo.test >/dev/null || { echo "no se pudo ingresar en el servicio de demostración" >&2; exit 1; }

# One run: case, backend, run number -> "wall_ms cpu_ms" on stdout.
medir() {
  local caso=$1 motor=$2 k=$3 dir="$tmp/corrida" programa t0 salida captura=""
  rm -rf "$dir"
  hogar "$dir"
  case $caso in
    base) programa=$base ;;
    material) programa=$material ;;
    ingreso) programa=$build/vexo ;;
    archivos) programa=$build/vexo; cp -a "$tmp/sesion/h/." "$dir/h/" ;;
  esac
  [ -n "$capturas" ] && [ "$k" = 1 ] && captura="$capturas/$caso-$motor.png"
  t0=$(date +%s%N)
  salida=$(cd "$dir" && HOME="$dir/h" XDG_DATA_HOME="$dir/h/.local/share" XDG_CONFIG_HOME="$dir/h/.config" \
    XDG_RUNTIME_DIR="$dir/r" QT_QUICK_BACKEND=$([ "$motor" = software ] && echo software) \
    VEXO_BENCH_CAPTURA="$captura" LD_PRELOAD="$sonda" timeout 30 "$programa" 2>/dev/null | grep '^primer-cuadro')
  set -- $salida
  [ $# = 3 ] || { echo "- -"; return; }
  echo "$(( ($2 - t0) / 1000000 )) $(( $3 / 1000 ))"
}
mediana() { sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "-"}'; }

printf '%-9s %-27s %6s %6s %7s %6s %9s   %s\n' motor caso "ms" razón "CPU ms" razón "/Material" "corridas (ms hasta el primer cuadro)"
for motor in software gl; do
  declare -A pared=() cpu=()
  for k in $(seq "$n"); do
    for caso in base material ingreso archivos; do
      read -r p c < <(medir $caso $motor "$k")
      pared[$caso]+="$p "
      cpu[$caso]+="$c "
    done
  done
  mb=$(tr ' ' '\n' <<<"${pared[base]}" | grep . | mediana)
  cb=$(tr ' ' '\n' <<<"${cpu[base]}" | grep . | mediana)
  mm=$(tr ' ' '\n' <<<"${pared[material]}" | grep . | mediana)
  for caso in base material ingreso archivos; do
    mp=$(tr ' ' '\n' <<<"${pared[$caso]}" | grep . | mediana)
    mc=$(tr ' ' '\n' <<<"${cpu[$caso]}" | grep . | mediana)
    case $caso in
      base) nombre="ventana Qt Quick vacía" ;;
      material) nombre="formulario Material mínimo" ;;
      ingreso) nombre="vexo, pantalla de ingreso" ;;
      archivos) nombre="vexo, archivos (sesión)" ;;
    esac
    printf '%-9s %-27s %6s %6s %7s %6s %9s   %s\n' $motor "$nombre" "$mp" \
      "$(awk -v a="$mp" -v b="$mb" 'BEGIN {printf "%.2f", a / b}')" "$mc" \
      "$(awk -v a="$mc" -v b="$cb" 'BEGIN {printf "%.2f", a / b}')" \
      "$(awk -v a="$mp" -v b="$mm" 'BEGIN {printf "%.2f", a / b}')" "${pared[$caso]}"
  done
  unset pared cpu
done
