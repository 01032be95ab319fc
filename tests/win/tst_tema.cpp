// The app mode follows the registry value another process changes, a missing
// or odd value reads as unknown, and the watch fires on each change; the
// window's placement scales with the monitor's DPI.

#include "dpi.h"
#include "prueba.h"
#include "tema.h"

using prueba::comprobar;

namespace {
// The per-user key that holds AppsUseLightTheme.
const wchar_t kClave[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Role: changes the value as the Settings app would, from another process.
int poner(const std::wstring &como)
{
    // Exit codes: 6 when the key cannot be opened or created, 7 when the write or delete fails, 0
    // on success.
    HKEY k;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kClave, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr))
        return 6;
    LONG r;
    // Deleting a value that is already gone counts as success; "texto" stores a REG_SZ "0" of two
    // wchar_t including its null, a type the reader must treat as unknown.
    if (como == L"borrar") {
        r = RegDeleteValueW(k, L"AppsUseLightTheme");
        if (r == ERROR_FILE_NOT_FOUND)
            r = ERROR_SUCCESS;
    }
    else if (como == L"texto")
        r = RegSetValueExW(k, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"0"), 2 * sizeof(wchar_t));
    else {
        // Any other argument is a number stored as REG_DWORD; std::stoul throws on text that is
        // not a number.
        const DWORD v = DWORD(std::stoul(como));
        r = RegSetValueExW(k, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), sizeof v);
    }
    RegCloseKey(k);
    return r == ERROR_SUCCESS ? 0 : 7;
}

// The change comes from a child process, as the watch test needs; the result is true only when the
// child exits with 0.
bool ponerDesdeOtro(const std::wstring &como)
{
    HANDLE p = prueba::lanzarRol(L"poner " + como);
    const bool ok = p && prueba::esperarFin(p) == 0;
    CloseHandle(p);
    return ok;
}

const char *comoTexto(std::optional<bool> v)
{
    return !v ? "desconocido" : *v ? "claro" : "oscuro";
}
} // namespace

int main()
{
    const auto args = prueba::argumentos();
    if (args.size() == 3 && args[1] == L"poner")
        return poner(args[2]);

    struct Caso {
        const wchar_t *como;
        std::optional<bool> esperado;
    };
    // The case "2" expects light, so a nonzero value other than 1 is also read as light.
    for (const Caso &c : {Caso{L"1", true}, Caso{L"0", false}, Caso{L"borrar", std::nullopt}, Caso{L"texto", std::nullopt},
                          Caso{L"2", true}}) {
        // Each case starts from a deleted value so that an earlier case's value cannot carry over.
        ponerDesdeOtro(L"borrar");
        const bool puesto = ponerDesdeOtro(c.como);
        const std::optional<bool> leido = vexo::win::temaClaro();
        const std::string que = std::string("valor ") + std::string(c.como, c.como + wcslen(c.como)) + " se lee "
            + comoTexto(c.esperado) + " (leído: " + comoTexto(leido) + ")";
        comprobar(puesto && leido == c.esperado, que.c_str());
    }

    vexo::win::VigilanteTema vigilante;
    comprobar(vigilante.evento() != nullptr, "la clave del tema se puede vigilar");
    comprobar(WaitForSingleObject(vigilante.evento(), 300) == WAIT_TIMEOUT, "sin cambios no hay aviso");
    // Each write differs from the value before it ("2", then 0, 1, 0), so every write is a real
    // change; the watch is re-armed after each signal before the next write.
    for (const wchar_t *como : {L"0", L"1", L"0"}) {
        const std::string v(como, como + wcslen(como));
        ponerDesdeOtro(como);
        comprobar(WaitForSingleObject(vigilante.evento(), 5000) == WAIT_OBJECT_0, ("el cambio a " + v + " avisa").c_str());
        comprobar(vexo::win::temaClaro() == (v == "1"), ("y se lee el valor nuevo " + v).c_str());
        comprobar(vigilante.rearmar(), "se rearma la vigilancia");
    }

    // The title bar: Wine's window manager takes no dark mode; the call must only not harm.
    WNDCLASSW c{};
    c.lpfnWndProc = DefWindowProcW;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"HostMainWindow";
    RegisterClassW(&c);
    HWND v = CreateWindowExW(0, c.lpszClassName, L"Vexo", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr, c.hInstance, nullptr);
    // These results are only printed, not checked.
    std::printf("# barra oscura aplicada: %s\n", vexo::win::aplicarTemaBarra(v) ? "sí" : "no (sin gestor que la acepte)");
    comprobar(IsWindow(v), "aplicar el tema deja la ventana intacta");
    std::printf("# escalado del marco: %s\n", vexo::win::escalarMarco(v) ? "sí" : "no");
    DestroyWindow(v);

    const auto anim = vexo::win::animacionesActivas();
    std::printf("# animaciones del sistema: %s\n", !anim ? "desconocido" : *anim ? "activas" : "reducidas");

    struct Escala {
        UINT dpi;
        RECT esperado;
    };
    // Position and size are scaled by dpi/96: at 144, 10 becomes 15 and the right edge is 15 +
    // 1280×1.5 = 1935; at 120, the expected 12 stands for 10×1.25 = 12.5, and the right edge is 12
    // + 1600 = 1612.
    for (const Escala &e : {Escala{96, {10, 10, 1290, 730}}, Escala{144, {15, 15, 1935, 1095}}, Escala{120, {12, 12, 1612, 912}}}) {
        const RECT r = vexo::win::escalar(POINT{10, 10}, SIZE{1280, 720}, e.dpi);
        comprobar(EqualRect(&r, &e.esperado), ("a " + std::to_string(e.dpi) + " ppp la ventana se escala").c_str());
    }
    const UINT dpi = vexo::win::dpiCercano(POINT{10, 10});
    std::printf("# ppp del monitor: %u\n", dpi);
    // 96 is the unscaled baseline, so any real monitor reports at least that.
    comprobar(dpi >= 96, "el monitor da sus ppp");
    return prueba::fin();
}
