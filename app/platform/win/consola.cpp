#include "consola.h"

#include <windows.h>

#include <cstdio>

namespace vexo::win {

namespace {
bool valido(HANDLE h)
{
    return h && h != INVALID_HANDLE_VALUE;
}

// Points a standard stream at the console unless it already goes somewhere.
void alaConsola(DWORD cual, FILE *flujo)
{
    if (valido(GetStdHandle(cual)) && _fileno(flujo) >= 0)
        return;
    FILE *f = nullptr;
    _wfreopen_s(&f, L"CONOUT$", L"w", flujo);
    if (f)
        setvbuf(f, nullptr, _IONBF, 0);
}
} // namespace

Consola engancharConsola()
{
    Consola resultado = Consola::ninguna;
    // Access denied: the process already shares its parent's console.
    if (AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED)
        resultado = Consola::delPadre;
    else if (IsDebuggerPresent() && AllocConsole())
        resultado = Consola::nueva;
    if (resultado != Consola::ninguna) {
        alaConsola(STD_OUTPUT_HANDLE, stdout);
        alaConsola(STD_ERROR_HANDLE, stderr);
    }
    return resultado;
}

} // namespace vexo::win
