#include "instancia_unica.h"

namespace vexo::win {

namespace {
const wchar_t kMarca[] = L"VexoVentanaPrincipal";

struct Busqueda {
    const std::wstring *titulo;
    HWND hallada;
};

BOOL CALLBACK revisar(HWND ventana, LPARAM datos)
{
    auto *b = reinterpret_cast<Busqueda *>(datos);
    if (!GetPropW(ventana, kMarca))
        return TRUE;
    // GetWindowText reads another process's title without sending it a message,
    // so a hung first instance cannot hang this search. A longer title comes back
    // cut one character past ours, and so differs.
    std::wstring texto(b->titulo->size() + 2, L'\0');
    texto.resize(size_t(GetWindowTextW(ventana, texto.data(), int(texto.size()))));
    if (texto != *b->titulo)
        return TRUE;
    b->hallada = ventana;
    return FALSE;
}
} // namespace

bool primeraInstancia(const std::wstring &nombre)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nombre.c_str());
    if (!mutex)
        return GetLastError() != ERROR_ACCESS_DENIED;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    return true; // the handle stays open until the process ends
}

void marcarVentana(HWND ventana)
{
    SetPropW(ventana, kMarca, reinterpret_cast<HANDLE>(1));
}

HWND buscarVentana(const std::wstring &titulo)
{
    Busqueda b{&titulo, nullptr};
    EnumWindows(revisar, reinterpret_cast<LPARAM>(&b));
    return b.hallada;
}

void traerAlFrente(HWND ventana)
{
    DWORD proceso = 0;
    GetWindowThreadProcessId(ventana, &proceso);
    if (proceso)
        AllowSetForegroundWindow(proceso);
    ShowWindowAsync(ventana, IsIconic(ventana) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(ventana);
    PostMessageW(ventana, mensajeMostrar(), 0, 0);
}

UINT mensajeMostrar()
{
    static const UINT mensaje = RegisterWindowMessageW(L"VexoMostrarVentana");
    return mensaje;
}

} // namespace vexo::win
