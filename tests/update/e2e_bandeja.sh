#!/usr/bin/env bash
# The tray and the self-update as a person meets them: the real program under
# Xvfb with an XEmbed tray (trayer), against vexo-servicio on the port the
# default build uses, inside a network namespace of its own.
#   e2e_bandeja.sh VEXO VEXO_SERVICIO CERRAR_VENTANA
set -u
if [ -z "${VEXO_E2E_DENTRO:-}" ]; then
  exec unshare -n env VEXO_E2E_DENTRO=1 bash -c 'ip link set lo up && exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"' "$0" "$@"
fi
vexo="$1"; servicio="$2"; cerrar="$3"
tmp="$(mktemp -d)"
export DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb
pasaron=0; fallaron=0
ok() { echo "ok - $1"; pasaron=$((pasaron + 1)); }
mal() { echo "not ok - $1"; fallaron=$((fallaron + 1)); }
limpiar() { kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"; }
trap limpiar EXIT
esperar() { # condición, segundos
  for _ in $(seq $(( $2 * 10 ))); do eval "$1" && return 0; sleep 0.1; done; return 1
}
# A fresh person: own home, store, runtime and temporary folders.
persona() {
  local d="$tmp/$1"
  mkdir -p "$d/home" "$d/run" "$d/tmp"; chmod 700 "$d/run"
  export HOME="$d/home" XDG_RUNTIME_DIR="$d/run" XDG_DATA_HOME="$d/home/.local/share" \
         XDG_CONFIG_HOME="$d/home/.config" TMPDIR="$d/tmp"
}
ventana() { xdotool search --onlyvisible --name '^Vexo$' 2>/dev/null | head -n 1; }
termino() { ! kill -0 "$1" 2>/dev/null; }

"$servicio" --datos "$tmp/srv" --puerto 8750 --demo > "$tmp/servicio.log" 2>&1 &
esperar 'grep -q escuchando "$tmp/servicio.log"' 20 || { echo "not ok - vexo-servicio no arrancó"; exit 1; }

# 1. No tray area yet: closing the window ends the program instead of hiding it.
persona sin-bandeja
"$vexo" >/dev/null 2>&1 & pid=$!
if esperar '[ -n "$(ventana)" ]' 30; then
  "$cerrar" "$(ventana)"
  if esperar 'termino $pid' 15; then wait $pid; c=$?; [ $c -eq 0 ] && ok "sin bandeja, cerrar la ventana sale con 0" || mal "sin bandeja, cerrar sale con 0 (dio $c)"
  else mal "sin bandeja, cerrar la ventana sale"; kill $pid; fi
else mal "la ventana se muestra"; fi

# The tray, and build 9 published with a test installer that writes down its arguments.
trayer --edge bottom --align right --widthtype request --height 32 --SetDockType true >/dev/null 2>&1 &
sleep 1
cat > "$tmp/instalador" <<FIN
#!/bin/sh
echo "\$@" > "$tmp/instalado.txt"
FIN
"$servicio" --datos "$tmp/srv" publicar 9 1.2 "$tmp/instalador" >/dev/null || mal "publicar la compilación 9"
esperado="/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /actualizar=2"
# The program $pid ends with 0 within $2 seconds, having started the installer with $esperado.
instalo() {
  if esperar 'termino $pid' "$2"; then
    wait $pid; local c=$?
    [ $c -eq 0 ] && ok "$1: instala y termina con 0" || mal "$1: termina con 0 (dio $c)"
    esperar '[ -s "$tmp/instalado.txt" ]' 10
    [ "$(cat "$tmp/instalado.txt" 2>/dev/null)" = "$esperado" ] && ok "$1: el instalador recibe $esperado" \
      || mal "$1: el instalador recibe '$(cat "$tmp/instalado.txt" 2>/dev/null)'"
  else mal "$1: instala y termina"; kill $pid; fi
}

# 2. Started hidden: 20 s later the build is downloaded, verified and installed; the program ends with 0.
persona oculta
"$vexo" --oculta >/dev/null 2>&1 & pid=$!
instalo oculta 90
rm -f "$tmp/instalado.txt"

# 3. With the window open nothing installs; closing it hides it and installs.
persona abierta
"$vexo" >/dev/null 2>&1 & pid=$!
esperar '[ -n "$(ventana)" ]' 30 || mal "abierta: la ventana se muestra"
if esperar 'ls "$TMPDIR"/vexo_act*/Vexo-9.exe >/dev/null 2>&1' 90; then
  sleep 3
  if ! termino $pid && [ ! -e "$tmp/instalado.txt" ] && [ -n "$(ventana)" ]; then ok "abierta: descargada, nada se instala"
  else mal "abierta: nada se instala con la ventana abierta"; fi
  "$cerrar" "$(ventana)"
  instalo "abierta, al cerrar" 20
else mal "abierta: la compilación 9 se descarga"; kill $pid; fi

echo "$pasaron passed, $fallaron failed"
[ "$fallaron" -eq 0 ]
