/*
 * Looks up the DPI functions at run time, so the program still starts where they are missing,
 * falling back to 96.
 */
#include "dpi.h"

#include <shellscalingapi.h>

namespace vexo::win {

namespace {
// Uses the module if it is already loaded, and otherwise loads it only from System32. Returns null
// when either the module or the export is missing.
template <typename Funcion>
Funcion buscar(const wchar_t *biblioteca, const char *nombre)
{
    HMODULE m = GetModuleHandleW(biblioteca);
    if (!m)
        m = LoadLibraryExW(biblioteca, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return m ? reinterpret_cast<Funcion>(reinterpret_cast<void *>(GetProcAddress(m, nombre))) : nullptr;
}
} // namespace

UINT dpiCercano(POINT punto)
{
    using DeMonitor = HRESULT(WINAPI *)(HMONITOR, MONITOR_DPI_TYPE, UINT *, UINT *);
    // Static, so the lookup happens once per process.
    static const auto dpiDeMonitor = buscar<DeMonitor>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (dpiDeMonitor && SUCCEEDED(dpiDeMonitor(MonitorFromPoint(punto, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &x, &y))
        && x)
        return x;
    return USER_DEFAULT_SCREEN_DPI;
}

RECT escalar(POINT origen, SIZE tamano, UINT dpi)
{
    // Computes in 64 bits and then truncates. At 144 DPI, 100 becomes 150 and 101 becomes 151
    // (14544 / 96 = 151.5).
    const auto por = [dpi](LONG v) { return LONG((long long)v * dpi / USER_DEFAULT_SCREEN_DPI); };
    const LONG x = por(origen.x), y = por(origen.y);
    return RECT{x, y, x + por(tamano.cx), y + por(tamano.cy)};
}

bool escalarMarco(HWND ventana)
{
    using Escalar = BOOL(WINAPI *)(HWND);
    static const auto habilitar = buscar<Escalar>(L"user32.dll", "EnableNonClientDpiScaling");
    return habilitar && habilitar(ventana);
}

} // namespace vexo::win
