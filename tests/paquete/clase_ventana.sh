#!/usr/bin/env bash
# The launcher's StartupWMClass names the class the window really reports, so
# desktops group the running window under the menu entry. Runs inside Xvfb.
#   clase_ventana.sh VEXO DESKTOP_FILE
set -u
vexo="$1"
entrada="$2"
tmp="$(mktemp -d)"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config"
export DBUS_SESSION_BUS_ADDRESS=disabled:
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
"$vexo" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
ventana=""
for _ in $(seq 200); do
  ventana="$(xdotool search --onlyvisible --name '^Vexo$' 2>/dev/null | head -n 1)"
  [ -n "$ventana" ] && break
  sleep 0.1
done
[ -n "$ventana" ] || { echo "FALLA: no window"; exit 1; }
# WM_CLASS(STRING) = "instance", "class"
clase="$(xprop -id "$ventana" WM_CLASS | sed -n 's/.*= ".*", "\(.*\)"$/\1/p')"
esperada="$(sed -n 's/^StartupWMClass=//p' "$entrada")"
[ -n "$esperada" ] && [ "$clase" = "$esperada" ] || { echo "FALLA: window class '$clase', StartupWMClass '$esperada'"; exit 1; }
echo "clase de ventana: $clase"
