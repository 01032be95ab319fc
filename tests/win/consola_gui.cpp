// A GUI-subsystem program, as vexo.exe is: it takes its parent's console when
// there is one and writes a line to each standard stream. Its exit code says
// which console it got (tens: 0 none, 1 the parent's, 2 a new one) and which
// of its streams write to a console (units: 1 output, 2 errors).

#include "consola.h"

#include <windows.h>

#include <cstdio>
#include <io.h>

namespace {
int enConsola(FILE *flujo, int valor)
{
    const int fd = _fileno(flujo);
    DWORD modo = 0;
    return fd >= 0 && GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &modo) ? valor : 0;
}
} // namespace

int main()
{
    const vexo::win::Consola c = vexo::win::engancharConsola();
    std::fprintf(stdout, "salida de vexo\n");
    std::fprintf(stderr, "error de vexo\n");
    std::fflush(stdout);
    std::fflush(stderr);
    return int(c) * 10 + enConsola(stdout, 1) + enConsola(stderr, 2);
}
