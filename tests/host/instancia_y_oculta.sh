#!/usr/bin/env bash
# One instance per user, "--oculta" as a substring, and a crashed instance that
# does not block the next start. Runs inside Xvfb (xvfb-run).
set -u
vexo="$1"
tmp="$(mktemp -d)"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
pasaron=0; fallaron=0
ok() { echo "ok - $1"; pasaron=$((pasaron + 1)); }
mal() { echo "not ok - $1"; fallaron=$((fallaron + 1)); }
ventana() { xdotool search --name '^Vexo$' 2>/dev/null | head -n 1; }
visible() { xdotool search --onlyvisible --name '^Vexo$' 2>/dev/null | head -n 1; }
esperar() { # condición, segundos
  for _ in $(seq $(( $2 * 10 ))); do [ -n "$($1)" ] && return 0; sleep 0.1; done; return 1
}
limpiar() { kill -9 $(jobs -p) 2>/dev/null; rm -rf "$tmp"; }
trap limpiar EXIT

# 1. Started with --oculta inside a longer argument: the window exists but is never shown.
"$vexo" "--modo=--oculta-ya" >/dev/null 2>&1 &
primera=$!
if esperar ventana 20; then ok "la ventana se crea"; else mal "la ventana se crea"; fi
sleep 2
if [ -z "$(visible)" ]; then ok "--oculta deja la ventana oculta"; else mal "--oculta deja la ventana oculta"; fi

# 2. A second start shows the first instance's window and ends with 0.
timeout 20 "$vexo" >/dev/null 2>&1; codigo=$?
if [ "$codigo" -eq 0 ]; then ok "la segunda instancia termina con 0"; else mal "la segunda instancia termina con 0 (dio $codigo)"; fi
if esperar visible 10; then ok "la segunda instancia muestra la primera"; else mal "la segunda instancia muestra la primera"; fi
if kill -0 "$primera" 2>/dev/null; then ok "la primera sigue viva"; else mal "la primera sigue viva"; fi

# 3. A crashed instance leaves its lock and socket behind; a new start is not blocked.
kill -9 "$primera"; wait "$primera" 2>/dev/null
"$vexo" >/dev/null 2>&1 &
nueva=$!
if esperar visible 20; then ok "tras una caída arranca de nuevo y se muestra"; else mal "tras una caída arranca de nuevo y se muestra"; fi
sleep 1
if kill -0 "$nueva" 2>/dev/null; then ok "la nueva instancia es la primera"; else mal "la nueva instancia es la primera"; fi
kill "$nueva" 2>/dev/null

echo "$pasaron passed, $fallaron failed"
[ "$fallaron" -eq 0 ]
