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

# Wine writes menus and file associations into the home folder: give it a
# throw-away one, and no menu builder at all.
casa="$(mktemp -d)"
export HOME="$casa" WINEPREFIX="$casa/prefijo" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
salida="$casa/salida.txt"; informe="$casa/informe.txt"
limpiar() { "$wineserver" -k 2>/dev/null; rm -rf "$casa"; }
trap limpiar EXIT

# The Qt adapters (*_win.cpp) cannot be built here (no Qt for Windows), but the
# cross compiler can check them against the installed Qt headers. An adapter
# whose seam header is not in this tree yet is listed as unchecked. They are
# checked while the Wine tests run, which mostly wait.
qt="$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)"
inc=(-I"$qt"); for m in QtCore QtGui QtNetwork QtQml QtQuick; do inc+=(-I"$qt/$m"); done
comprobarAdaptadores() {
local mal=0
while IFS= read -r f; do
  if msg="$(x86_64-w64-mingw32-g++ -std=c++20 -fsyntax-only -w -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
      "${inc[@]}" -I/usr/include/qcoro6/qcoro -I/usr/include/qcoro6 -I"$raiz/app" -I"$raiz/host" \
      -I"$raiz/app/platform/win" "$f" 2>&1)"; then
    echo "ok - el adaptador ${f#$raiz/} compila"
  elif grep -q "fatal error: .*No such file" <<<"$msg" && ! grep -q "error: " <<<"$(grep -v 'fatal error' <<<"$msg")"; then
    echo "# sin comprobar ${f#$raiz/}: $(grep -o 'fatal error: [^:]*' <<<"$msg" | head -1)"
  else
    echo "not ok - el adaptador ${f#$raiz/} compila"; echo "$msg" | grep -E "error" | head -5
    mal=1
  fi
done < <(find "$raiz/app" "$raiz/host" -name '*_win.cpp' -not -path '*/platform/win/*' | sort)
return $mal
}

comprobarAdaptadores >"$informe" 2>&1 &
adaptadores=$!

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
echo "== adaptadores"
wait "$adaptadores" || fallaron=$((fallaron + 1))
cat "$informe"
[ "$fallaron" -eq 0 ] && echo "Capa de Windows: todo bien bajo Wine" || echo "Capa de Windows: $fallaron programas fallaron"
exit $(( fallaron > 0 ))
