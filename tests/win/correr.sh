#!/usr/bin/env bash
# Cross-builds the Windows layer and its tests, then runs each test .exe under
# Wine in a Wine prefix of its own that is thrown away afterwards. Runs inside
# Xvfb (xvfb-run): the window tests need a display.
# Usage: correr.sh SOURCE_ROOT BUILD_DIR WINE64
set -uo pipefail
raiz="$1"; obra="$2"; wine="$3"
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver="$(command -v wineserver || echo wineserver)"

lanzador=()
command -v ccache >/dev/null && lanzador=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$raiz/tests/win/cruzado" -B "$obra" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/mingw-w64.cmake" "${lanzador[@]}" >/dev/null || exit 1
cmake --build "$obra" -j2 || exit 1

export WINEPREFIX="$(mktemp -d)" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
salida="$(mktemp)"
limpiar() { "$wineserver" -k 2>/dev/null; rm -rf "$WINEPREFIX" "$salida"; }
trap limpiar EXIT

"$wine" wineboot -i >/dev/null 2>&1
fallaron=0
for exe in "$obra"/tst_*.exe; do
  echo "== $(basename "$exe")"
  # Output to a file, not a pipe: programs the tests start (Explorer) keep the
  # streams open until the prefix is shut down.
  timeout 120 "$wine" "$exe" >"$salida" 2>&1; codigo=$?
  grep -a -E '^(ok|not ok|#) ' "$salida"
  if [ "$codigo" -ne 0 ]; then
    echo "   $(basename "$exe") terminó con $codigo"
    fallaron=$((fallaron + 1))
  fi
done
[ "$fallaron" -eq 0 ] && echo "Capa de Windows: todo bien bajo Wine" || echo "Capa de Windows: $fallaron programas fallaron"
exit $(( fallaron > 0 ))
