#!/usr/bin/env bash
# Does vexo-servicio slow down as it fills? A first sync of a small and of a
# ten times larger folder, each with the real sync engine (`vexo-cli
# sincronizar --una-vez`) against a fresh vexo-servicio on loopback, side by
# side: files per second, the service's CPU time per 1,000 files, and the
# ratio of the larger's rate to the smaller's (aim: at least 0.8).
# Usage: bench/servicio_lleno/medir.sh [BUILD_DIR] [SMALL] [LARGE]
# (defaults: build/, 2000, 20000; 100 files of 512 bytes per folder).
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../../build}" && pwd)"
pequeno="${2:-2000}"
grande="${3:-20000}"
servicio_bin="$build/servicio/vexo-servicio"
cli_bin="$build/vexo-cli"
for b in "$servicio_bin" "$cli_bin"; do
  [ -x "$b" ] || { echo "falta $b (cmake --build $build --target vexo-servicio vexo-cli)" >&2; exit 1; }
done
tmp="$(mktemp -d)"
servicio_pid=""
limpiar() {
  if [ -n "$servicio_pid" ]; then kill "$servicio_pid" 2>/dev/null || true; wait "$servicio_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap limpiar EXIT
hz=$(getconf CLK_TCK)

# CPU seconds (user + system) a process has used so far.
cpu() { awk -v hz="$hz" '{ print ($14 + $15) / hz }' "/proc/$1/stat"; }

# Files of 512 bytes, 100 per folder, an hour old (so none is "too recent").
arbol() { # carpeta archivos
  local raiz="$1" n="$2" contenido
  contenido="$(head -c 511 /dev/zero | tr '\0' 'v')"
  for ((k = 0; k < n; k++)); do
    ((k % 100 == 0)) && mkdir -p "$raiz/c$((k / 100))"
    printf '%s\n' "$contenido" >"$raiz/c$((k / 100))/f$k.txt"
  done
  find "$raiz" -exec touch -d '1 hour ago' {} +
}

medir() { # archivos -> sets ms (wall time) and cpu_servicio (seconds)
  local n="$1" dir="$tmp/$1" base
  mkdir -p "$dir/casa/run" && chmod 700 "$dir/casa/run"
  arbol "$dir/raiz" "$n"
  "$servicio_bin" --datos "$dir/datos" --puerto 0 --demo >"$dir/servicio.log" 2>&1 &
  servicio_pid=$!
  for _ in $(seq 300); do
    base=$(sed -n 's/^escuchando en \(http:[^ ]*\)$/\1/p' "$dir/servicio.log")
    [ -n "$base" ] && break
    sleep 0.1
  done
  [ -n "$base" ] || { cat "$dir/servicio.log" >&2; echo "vexo-servicio no arrancó" >&2; exit 1; }
  "$servicio_bin" --datos "$dir/datos" cuota ana@vexo.test $((1 << 40)) >/dev/null
  export HOME="$dir/casa" XDG_RUNTIME_DIR="$dir/casa/run" XDG_DATA_HOME="$dir/casa/datos" \
    XDG_CONFIG_HOME="$dir/casa/config" DBUS_SESSION_BUS_ADDRESS="disabled:"
  echo vexo-demo-1 | "$cli_bin" --url-base "$base" ingresar ana@vexo.test >/dev/null
  local cpu0 t0 t1
  cpu0=$(cpu "$servicio_pid")
  t0=$(date +%s%N)
  "$cli_bin" --url-base "$base" sincronizar --una-vez "$dir/raiz" >"$dir/sync.log" 2>&1 ||
    { tail -5 "$dir/sync.log" >&2; echo "la sincronización falló" >&2; exit 1; }
  t1=$(date +%s%N)
  cpu_servicio=$(awk -v a="$cpu0" -v b="$(cpu "$servicio_pid")" 'BEGIN { print b - a }')
  ms=$(((t1 - t0) / 1000000))
  echo "  $n archivos: $(tail -n 1 "$dir/sync.log")"
  kill "$servicio_pid"; wait "$servicio_pid" 2>/dev/null || true; servicio_pid=""
  rm -rf "$dir"
}

echo "== Primera sincronización con vexo-cli sincronizar --una-vez: $pequeno y $grande archivos"
medir "$pequeno"
ms_p=$ms cpu_p=$cpu_servicio
medir "$grande"
awk -v np="$pequeno" -v ng="$grande" -v mp="$ms_p" -v mg="$ms" -v cp="$cpu_p" -v cg="$cpu_servicio" 'BEGIN {
  rp = np / (mp / 1000); rg = ng / (mg / 1000)
  printf "%-10s %10s %12s %26s\n", "archivos", "segundos", "archivos/s", "CPU del servicio / 1000 arch."
  printf "%-10d %10.1f %12.0f %24.2f s\n", np, mp / 1000, rp, cp * 1000 / np
  printf "%-10d %10.1f %12.0f %24.2f s\n", ng, mg / 1000, rg, cg * 1000 / ng
  printf "razón archivos/s %d / %d: %.2f  (objetivo >= 0.8)\n", ng, np, rg / rp
}'
