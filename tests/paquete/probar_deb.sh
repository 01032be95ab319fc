#!/usr/bin/env bash
# Builds the Debian packages from a finished build, checks what they hold and
# what they depend on, unpacks vexo into a throw-away root and runs it from there.
#   probar_deb.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
fuente="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
falla() { echo "FALLA: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$tmp/salida" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log" >&2; falla "cpack"; }
deb=("$tmp"/salida/vexo_*.deb)
srv=("$tmp"/salida/vexo-servicio_*.deb)
[ -f "${deb[0]}" ] && [ ${#deb[@]} -eq 1 ] || falla "one vexo_*.deb expected: ${deb[*]}"
[ -f "${srv[0]}" ] || falla "no vexo-servicio_*.deb"

# --- vexo: contents
dpkg-deb -c "${deb[0]}" | awk '{print $6 ($7 ? " " $7 " " $8 : "")}' | sed 's|^\./|/|' >"$tmp/contenido"
for f in /usr/lib/vexo/vexo /usr/lib/vexo/vexo-cli /usr/lib/vexo/data/app.so /usr/lib/vexo/data/icon.png \
         /usr/share/applications/vexo.desktop /usr/share/metainfo/com.vexo.vexo.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/vexo.svg /usr/share/icons/hicolor/48x48/apps/vexo.png \
         /usr/share/icons/hicolor/256x256/apps/vexo.png \
         /usr/share/man/man1/vexo.1.gz /usr/share/man/man1/vexo-cli.1.gz /usr/share/doc/vexo/copyright; do
    grep -qx "$f" "$tmp/contenido" || falla "vexo lacks $f"
done
grep -qx '/usr/bin/vexo -> ../lib/vexo/vexo' "$tmp/contenido" || falla "no /usr/bin/vexo link"
grep -qx '/usr/bin/vexo-cli -> ../lib/vexo/vexo-cli' "$tmp/contenido" || falla "no /usr/bin/vexo-cli link"
! grep -q 'vexo-servicio\|/tst_\|/bench' "$tmp/contenido" || falla "vexo holds what it should not: $(grep 'vexo-servicio\|tst_\|bench' "$tmp/contenido")"

# --- vexo: dependencies, from the libraries linked and the modules loaded at run time
depende="$(dpkg-deb -f "${deb[0]}" Depends)"
# One package name a line, versions and alternatives dropped.
nombres="$(tr ',|' '\n\n' <<<"$depende" | sed 's/(.*)//; s/^ *//; s/ *$//')"
for p in libqt6core6 libqt6gui6 libqt6quick6 libqt6network6 libqt6dbus6 libqcoro6core0 libqt6keychain1 libsodium23 libc6 \
         qml6-module-qtquick-controls qml6-module-qt5compat-graphicaleffects qt6-image-formats-plugins \
         fonts-material-design-icons-iconfont; do
    grep -qx "$p" <<<"$nombres" || falla "Depends lacks $p: $depende"
done
[ "$(dpkg-deb -f "${deb[0]}" Package)" = vexo ] || falla "package name"
[ "$(dpkg-deb -f "${deb[0]}" Architecture)" = "$(dpkg --print-architecture)" ] || falla "architecture"

# --- vexo-servicio: its own package
dpkg-deb -c "${srv[0]}" >"$tmp/servicio"
grep -q '\./usr/bin/vexo-servicio$' "$tmp/servicio" || falla "vexo-servicio lacks /usr/bin/vexo-servicio"
! grep -q 'lib/vexo/' "$tmp/servicio" || falla "vexo-servicio holds the client"
[[ "$(dpkg-deb -f "${srv[0]}" Depends)" == *libsqlite3* ]] || falla "vexo-servicio Depends lacks libsqlite3"

# --- unpacked into a throw-away root: the programs run from there
raiz="$tmp/raiz"
dpkg -x "${deb[0]}" "$raiz"
salida="$(env -u DISPLAY -u WAYLAND_DISPLAY "$raiz/usr/bin/vexo-cli" --version)" || falla "vexo-cli --version failed"
[[ "$salida" == "vexo-cli "[0-9]* ]] || falla "vexo-cli --version printed: $salida"
[[ "$(dpkg-deb -f "${deb[0]}" Version)" == "${salida#vexo-cli }"-* ]] || falla "package version differs from $salida"
# vexo-cli loads the packaged logic library, not the one in the build folder.
[[ "$(ldd "$raiz/usr/lib/vexo/vexo-cli")" == *"$raiz/usr/lib/vexo/data/app.so"* ]] || falla "vexo-cli does not load its own app.so"
[[ "$("$raiz/usr/bin/vexo" --version)" == "vexo ${salida#vexo-cli }" ]] || falla "vexo --version"
[[ "$("$raiz/usr/bin/vexo-cli" --help)" == "Uso: vexo-cli"* ]] || falla "vexo-cli --help"

# --- launcher, metadata and manual pages
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$raiz/usr/share/applications/vexo.desktop" || falla "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$raiz/usr/share/metainfo/com.vexo.vexo.metainfo.xml" >"$tmp/as.log" 2>&1 \
        || { cat "$tmp/as.log" >&2; falla "appstreamcli validate"; }
fi
grep -qx 'StartupWMClass=vexo' "$raiz/usr/share/applications/vexo.desktop" || falla "StartupWMClass"
for m in vexo vexo-cli; do
    [[ "$(zcat "$raiz/usr/share/man/man1/$m.1.gz")" == *$'\n'.TH* ]] || falla "manual page $m"
    if command -v groff >/dev/null; then
        w="$(zcat "$raiz/usr/share/man/man1/$m.1.gz" | LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z 2>&1)"
        [ -z "$w" ] || falla "manual page $m: $w"
    fi
done
echo "paquetes correctos: $(basename "${deb[0]}") $(basename "${srv[0]}")"
