// What the host asks of Windows around its window: COM for its thread as a
// single-threaded apartment, undone at the end; the console of a parent that
// has one, none otherwise, output already redirected left alone; and the
// shell's default handler only for web addresses and existing folders.

#include "abrir.h"
#include "com.h"
#include "prueba.h"

#include <objbase.h>

using prueba::comprobar;

namespace {
std::wstring consolaGui()
{
    std::wstring ruta = prueba::esteExe();
    return ruta.substr(0, ruta.find_last_of(L'\\')) + L"\\consola_gui.exe";
}

// Starts consola_gui.exe with `banderas`; with `salida`, its standard output and
// errors go to that file. Returns its exit code.
DWORD correrGui(DWORD banderas, const std::wstring &salida = L"")
{
    std::wstring linea = L"\"" + consolaGui() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    HANDLE archivo = INVALID_HANDLE_VALUE;
    if (!salida.empty()) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        archivo = CreateFileW(salida.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = si.hStdError = archivo;
        si.hStdInput = nullptr;
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, linea.data(), nullptr, nullptr, archivo != INVALID_HANDLE_VALUE, banderas, nullptr,
                        nullptr, &si, &pi))
        return 998;
    if (archivo != INVALID_HANDLE_VALUE)
        CloseHandle(archivo);
    CloseHandle(pi.hThread);
    const DWORD codigo = prueba::esperarFin(pi.hProcess);
    CloseHandle(pi.hProcess);
    return codigo;
}

std::string leer(const std::wstring &ruta)
{
    HANDLE f = CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string t(4096, '\0');
    DWORD n = 0;
    ReadFile(f, t.data(), DWORD(t.size()), &n, nullptr);
    CloseHandle(f);
    t.resize(n);
    return t;
}
} // namespace

int main()
{
    // COM: a single-threaded apartment while the object lives, nothing after.
    {
        vexo::win::ComDelHilo com;
        comprobar(com.iniciado(), "COM se inicia para el hilo");
        comprobar(CoInitializeEx(nullptr, COINIT_MULTITHREADED) == RPC_E_CHANGED_MODE, "el hilo queda en un apartamento de un solo hilo");
    }
    {
        const HRESULT r = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        comprobar(r == S_OK, "al terminar, COM queda deshecho para el hilo");
        if (SUCCEEDED(r)) {
            {
                vexo::win::ComDelHilo com;
                comprobar(!com.iniciado(), "un hilo ya en otro apartamento no se toca");
            }
            comprobar(CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_FALSE, "y sigue iniciado como estaba");
            CoUninitialize();
            CoUninitialize();
        }
    }

    // Console.
    comprobar(correrGui(DETACHED_PROCESS) == 0, "sin consola en el padre no se abre ninguna");

    // This test runs with its output in a pipe; a console of its own makes it the
    // command prompt that starts the program.
    // From a command prompt a GUI program gets no standard handles at all.
    if (!GetConsoleWindow())
        AllocConsole();
    const HANDLE salidaAntes = GetStdHandle(STD_OUTPUT_HANDLE), erroresAntes = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, nullptr);
    // Wine hands its own Unix streams to every process it starts, so there the
    // program keeps writing to them; on Windows both streams go to the console.
    const DWORD deConsola = correrGui(0);
    std::printf("# consola tomada: %lu, salida en la consola: %s\n", deConsola / 10, deConsola % 10 == 3 ? "sí" : "no");
    comprobar(deConsola / 10 == 1, "arrancado desde una consola toma la del padre");
    SetStdHandle(STD_OUTPUT_HANDLE, salidaAntes);
    SetStdHandle(STD_ERROR_HANDLE, erroresAntes);
    const std::wstring carpeta = prueba::carpetaNueva(L"vexo-consola");
    const std::wstring archivo = carpeta + L"\\salida.txt";
    comprobar(correrGui(0, archivo) == 10, "con la salida redirigida toma la consola pero la salida no va a ella");
    const std::string escrito = leer(archivo);
    comprobar(escrito.find("salida de vexo") != std::string::npos && escrito.find("error de vexo") != std::string::npos,
              "y la salida redirigida sigue yendo al archivo");

    // Shell: refusals never reach the shell.
    for (const wchar_t *malo : {L"file:///C:/Windows/system32/calc.exe", L"javascript:alert(1)", L"C:\\Windows\\notepad.exe",
                                L"ms-settings:", L"http://", L"https://a.test/x y", L"http://a.test/\nb", L""}) {
        std::string legible;
        for (wchar_t c : std::wstring(malo))
            legible += c < L' ' ? '?' : char(c);
        comprobar(!vexo::win::abrirDireccion(malo), ("se rechaza la dirección \"" + legible + "\"").c_str());
    }
    comprobar(!vexo::win::abrirCarpeta(carpeta + L"\\no-existe"), "no se abre una carpeta que no existe");
    comprobar(!vexo::win::abrirCarpeta(archivo), "no se abre un archivo como si fuera carpeta");
    comprobar(vexo::win::abrirCarpeta(carpeta), "una carpeta existente se abre con el explorador");
    return prueba::fin();
}
