// Starting the installer: the program gets exactly the four arguments (and any
// others, quotes and backslashes included) from a path with spaces; it keeps
// running after the process that started it ends; a program that cannot start
// gives a failure with the system's reason.

#include "instalador.h"
#include "prueba.h"

using prueba::comprobar;

namespace {
const std::vector<std::wstring> kCuatro = {L"/VERYSILENT", L"/SUPPRESSMSGBOXES", L"/NORESTART", L"/actualizar=2"};

void escribir(const std::wstring &ruta, const std::wstring &texto)
{
    HANDLE f = CreateFileW(ruta.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, texto.data(), DWORD(texto.size() * sizeof(wchar_t)), &n, nullptr);
    CloseHandle(f);
}

std::wstring leer(const std::wstring &ruta)
{
    HANDLE f = CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return L"";
    std::wstring t(4096, L'\0');
    DWORD n = 0;
    ReadFile(f, t.data(), DWORD(t.size() * sizeof(wchar_t)), &n, nullptr);
    CloseHandle(f);
    t.resize(n / sizeof(wchar_t));
    return t;
}

bool existe(const std::wstring &ruta)
{
    return GetFileAttributesW(ruta.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Role, the stand-in installer: waits `ms`, then writes its arguments (after
// the first two), one per line, and whether its starter was still running.
int instalador(const std::vector<std::wstring> &args)
{
    const std::wstring salida = args[2];
    const DWORD ms = DWORD(std::stoul(args[3]));
    const DWORD padre = DWORD(std::stoul(args[4]));
    Sleep(ms);
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, padre);
    const bool padreVivo = p && WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
    std::wstring t = padreVivo ? L"padre vivo\n" : L"padre terminado\n";
    for (size_t k = 5; k < args.size(); ++k)
        t += args[k] + L"\n";
    escribir(salida, t);
    return 0;
}

// Role, the program: starts the installer and ends at once, as the updater does.
int programa(const std::vector<std::wstring> &args)
{
    std::vector<std::wstring> resto{L"instalador", args[3], L"1500", std::to_wstring(GetCurrentProcessId())};
    resto.insert(resto.end(), kCuatro.begin(), kCuatro.end());
    return vexo::win::iniciarDesacoplado(args[2], resto) ? 0 : 5;
}

std::wstring copiarA(const std::wstring &carpeta)
{
    CreateDirectoryW(carpeta.c_str(), nullptr);
    const std::wstring destino = carpeta + L"\\Vexo-9.exe";
    CopyFileW(prueba::esteExe().c_str(), destino.c_str(), FALSE);
    return destino;
}
} // namespace

int main()
{
    const auto args = prueba::argumentos();
    if (args.size() >= 5 && args[1] == L"instalador")
        return instalador(args);
    if (args.size() == 4 && args[1] == L"programa")
        return programa(args);

    // The command line gives back every argument unchanged.
    const std::vector<std::vector<std::wstring>> casos = {
        kCuatro,
        {L"con espacio", L"", L"\"comillas\"", L"a\\\\b", L"fin\\", L"fin con espacio\\\\", L"\\\"mezcla\\\" x"},
        {L"tab\there", L"ñandú", L"C:\\Program Files\\Vexo\\"},
    };
    for (const auto &caso : casos) {
        const std::wstring programa = L"C:\\Carpeta con espacios\\Vexo-9.exe";
        const std::wstring linea = vexo::win::lineaDeOrdenes(programa, caso);
        int n = 0;
        wchar_t **v = CommandLineToArgvW(linea.c_str(), &n);
        std::vector<std::wstring> vuelta(v + 1, v + n);
        const bool igual = n >= 1 && std::wstring(v[0]) == programa && vuelta == caso;
        LocalFree(v);
        comprobar(igual, ("la línea de órdenes devuelve los " + std::to_string(caso.size()) + " argumentos tal cual").c_str());
    }

    const std::wstring base = prueba::carpetaNueva(L"vexo-instalador");
    const std::wstring exe = copiarA(base + L"\\vexo_act con espacio");

    // Started directly: the four arguments, exactly, in order.
    {
        const std::wstring salida = base + L"\\directo.txt";
        std::vector<std::wstring> todo{L"instalador", salida, L"0", std::to_wstring(GetCurrentProcessId())};
        todo.insert(todo.end(), kCuatro.begin(), kCuatro.end());
        std::wstring error;
        comprobar(vexo::win::iniciarDesacoplado(exe, todo, &error), "el instalador arranca");
        comprobar(prueba::esperarQue([&] { return existe(salida) && !leer(salida).empty(); }, 10000), "el instalador corre");
        comprobar(leer(salida) == L"padre vivo\n/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/actualizar=2\n",
                  "recibe exactamente los cuatro argumentos");
    }

    // The starter ends first; the installer goes on and finishes its work.
    {
        const std::wstring salida = base + L"\\huerfano.txt";
        HANDLE p = prueba::lanzarRol(L"programa \"" + exe + L"\" \"" + salida + L"\"");
        comprobar(prueba::esperarFin(p) == 0, "el programa arranca el instalador y termina");
        CloseHandle(p);
        comprobar(!existe(salida), "el instalador aún no terminó cuando el programa ya había terminado");
        comprobar(prueba::esperarQue([&] { return existe(salida) && !leer(salida).empty(); }, 10000),
                  "el instalador sigue y termina su trabajo");
        comprobar(leer(salida).rfind(L"padre terminado\n", 0) == 0, "y el programa que lo arrancó ya no estaba");
    }

    // Cannot start: a clear failure.
    for (const std::wstring malo : {base + L"\\no-existe.exe", base}) {
        std::wstring error;
        const bool arranco = vexo::win::iniciarDesacoplado(malo, kCuatro, &error);
        comprobar(!arranco && !error.empty(), "un instalador que no puede arrancar da un fallo con su motivo");
        std::printf("# %ls\n", error.c_str());
    }
    return prueba::fin();
}
