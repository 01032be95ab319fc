#pragma once
// A small harness for the tests of the Windows layer, which run under Wine
// without Qt: one "ok"/"not ok" line per check, the exit code counts the
// failures. A test that needs a second process runs its own .exe again with a
// role as the first argument.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace prueba {

inline int fallos = 0;

inline void comprobar(bool bien, const char *que)
{
    std::printf("%s - %s\n", bien ? "ok" : "not ok", que);
    std::fflush(stdout);
    if (!bien)
        ++fallos;
}

// The process's arguments as Windows hands them over, program name first.
inline std::vector<std::wstring> argumentos()
{
    int n = 0;
    wchar_t **v = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::wstring> r(v, v + n);
    LocalFree(v);
    return r;
}

inline std::wstring esteExe()
{
    std::wstring ruta(MAX_PATH, L'\0');
    ruta.resize(GetModuleFileNameW(nullptr, ruta.data(), DWORD(ruta.size())));
    return ruta;
}

// Starts this .exe again with `linea` after the program name; the caller closes the handle.
inline HANDLE lanzarRol(const std::wstring &linea)
{
    std::wstring orden = L"\"" + esteExe() + L"\" " + linea;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, orden.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

inline DWORD esperarFin(HANDLE proceso, DWORD ms = 10000)
{
    DWORD codigo = 999;
    if (WaitForSingleObject(proceso, ms) == WAIT_OBJECT_0)
        GetExitCodeProcess(proceso, &codigo);
    return codigo;
}

// Polls `condicion` (pumping this thread's messages) until it holds or `ms` pass.
inline bool esperarQue(const std::function<bool()> &condicion, DWORD ms = 5000)
{
    const ULONGLONG fin = GetTickCount64() + ms;
    while (!condicion()) {
        if (GetTickCount64() > fin)
            return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        Sleep(20);
    }
    return true;
}

// A fresh empty folder under the temporary folder.
inline std::wstring carpetaNueva(const wchar_t *nombre)
{
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring ruta = std::wstring(tmp) + nombre + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-"
        + std::to_wstring(GetTickCount64());
    CreateDirectoryW(ruta.c_str(), nullptr);
    return ruta;
}

inline int fin()
{
    std::printf("%s\n", fallos ? "FALLOS" : "BIEN");
    return fallos;
}

} // namespace prueba
