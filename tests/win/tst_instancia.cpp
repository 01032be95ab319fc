// One instance per session: the mutex seen by a second process and freed when
// the first ends, even by a kill; the first instance's window found, restored
// from minimised or from hidden, put in front and told so, by another process.

#include "instancia_unica.h"
#include "prueba.h"

using prueba::comprobar;

namespace {
// Counts the show requests this process received; only the "ventana" role reads it, through the
// exit code posted on WM_CLOSE.
int gPedidos = 0;

// Each message whose id equals mensajeMostrar() bumps the count, and WM_CLOSE quits with 100 plus
// that count, so the role's exit code tells the main process how many show requests arrived: one
// request gives 101.
LRESULT CALLBACK procedimiento(HWND v, UINT m, WPARAM w, LPARAM l)
{
    if (m == vexo::win::mensajeMostrar()) {
        ++gPedidos;
        return 0;
    }
    if (m == WM_CLOSE) {
        PostQuitMessage(100 + gPedidos);
        return 0;
    }
    return DefWindowProcW(v, m, w, l);
}

// The window has no WS_VISIBLE, so it stays hidden until ShowWindow is called; the "oculta" state
// relies on this.
HWND crearVentana(const wchar_t *clase)
{
    WNDCLASSW c{};
    c.lpfnWndProc = procedimiento;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = clase;
    RegisterClassW(&c);
    return CreateWindowExW(0, clase, L"Vexo", WS_OVERLAPPEDWINDOW, 10, 10, 640, 360, nullptr, nullptr,
                           c.hInstance, nullptr);
}

// Role: holds the mutex, says so, then ends by itself or waits to be killed.
int sostener(const std::wstring &mutex, const std::wstring &evento, const std::wstring &modo)
{
    // Exit code 3 tells the main process the mutex was already held.
    if (!vexo::win::primeraInstancia(mutex))
        return 3;
    // The main process creates this event before starting the role, so setting it here signals
    // that the mutex is held and the main process's checks can start.
    HANDLE listo = OpenEventW(EVENT_MODIFY_STATE, FALSE, evento.c_str());
    SetEvent(listo);
    // "salir" waits up to 20 s for the "-fin" event and ends normally; any other mode sleeps
    // forever and must be killed.
    if (modo == L"salir") {
        HANDLE fin = OpenEventW(SYNCHRONIZE, FALSE, (evento + L"-fin").c_str());
        WaitForSingleObject(fin, 20000);
        return 0;
    }
    Sleep(INFINITE);
    return 0;
}

// Role: the first instance's window, minimised or hidden, beside a window of
// another program that carries the same title.
int ventana(const std::wstring &evento, const std::wstring &estado)
{
    HWND principal = crearVentana(L"HostMainWindow");
    vexo::win::marcarVentana(principal);
    crearVentana(L"CarpetaDelExplorador"); // same title, no mark: must be left alone
    if (estado == L"minimizada")
        ShowWindow(principal, SW_SHOWMINIMIZED);
    HANDLE listo = OpenEventW(EVENT_MODIFY_STATE, FALSE, evento.c_str());
    SetEvent(listo);
    // A timer with no window posts WM_TIMER to this thread's queue after 20 s, and the loop then
    // ends with 2, so the role cannot outlive a main process that never closes it.
    SetTimer(nullptr, 0, 20000, nullptr);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_TIMER)
            return 2;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    // PostQuitMessage makes GetMessageW return 0 with wParam set to 100 plus the request count.
    return int(m.wParam);
}

// Role: a first instance that hangs right after creating its window.
int colgada(const std::wstring &evento)
{
    // No message loop runs after this, so the window never answers; searching for it and bringing
    // it forward must not wait on it.
    vexo::win::marcarVentana(crearVentana(L"HostMainWindow"));
    HANDLE listo = OpenEventW(EVENT_MODIFY_STATE, FALSE, evento.c_str());
    SetEvent(listo);
    Sleep(30000);
    return 0;
}

// Runs on its own thread so that a blocking search or show would time out at the 10 s wait instead
// of freezing the test.
DWORD WINAPI buscarYTraer(void *)
{
    if (HWND h = vexo::win::buscarVentana(L"Vexo"))
        vexo::win::traerAlFrente(h);
    return 0;
}

std::wstring claseDe(HWND v)
{
    wchar_t clase[64] = {};
    GetClassNameW(v, clase, 64);
    return clase;
}
} // namespace

int main()
{
    const auto args = prueba::argumentos();
    if (args.size() == 5 && args[1] == L"sostener")
        return sostener(args[2], args[3], args[4]);
    if (args.size() == 4 && args[1] == L"ventana")
        return ventana(args[2], args[3]);
    if (args.size() == 3 && args[1] == L"colgada")
        return colgada(args[2]);

    // The pid keeps the mutex and event names unique to this run.
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());

    // "salir" lets the holder end on its own; "matar" kills it, to check that the mutex is freed
    // even without a clean exit.
    for (const std::wstring modo : {L"salir", L"matar"}) {
        const std::string m(modo.begin(), modo.end());
        const std::wstring mutex = L"VexoPrueba-" + pid + L"-" + modo;
        const std::wstring evento = mutex + L"-listo";
        // Manual-reset and unset, created before the role starts, so its OpenEventW finds them.
        HANDLE listo = CreateEventW(nullptr, TRUE, FALSE, evento.c_str());
        HANDLE fin = CreateEventW(nullptr, TRUE, FALSE, (evento + L"-fin").c_str());
        HANDLE primera = prueba::lanzarRol(L"sostener " + mutex + L" " + evento + L" " + modo);
        comprobar(primera && WaitForSingleObject(listo, 10000) == WAIT_OBJECT_0, ("la primera toma el mutex (" + m + ")").c_str());
        comprobar(!vexo::win::primeraInstancia(mutex), ("otro proceso ve el mutex tomado (" + m + ")").c_str());
        comprobar(!vexo::win::primeraInstancia(mutex), ("y lo sigue viendo tomado al volver a probar (" + m + ")").c_str());
        if (modo == L"salir")
            SetEvent(fin);
        else
            TerminateProcess(primera, 9);
        // The wait comes before the next check so the holder is fully gone when the mutex is
        // tested again.
        prueba::esperarFin(primera);
        comprobar(vexo::win::primeraInstancia(mutex), ("el mutex queda libre cuando la primera termina (" + m + ")").c_str());
        CloseHandle(primera);
    }

    comprobar(vexo::win::buscarVentana(L"Vexo") == nullptr, "sin primera instancia no hay ventana que traer");

    for (const std::wstring estado : {L"minimizada", L"oculta"}) {
        const std::string e(estado.begin(), estado.end());
        const std::wstring evento = L"VexoPruebaVentana-" + pid + L"-" + estado;
        HANDLE listo = CreateEventW(nullptr, TRUE, FALSE, evento.c_str());
        HANDLE primera = prueba::lanzarRol(L"ventana " + evento + L" " + estado);
        comprobar(primera && WaitForSingleObject(listo, 10000) == WAIT_OBJECT_0, ("la primera crea su ventana " + e).c_str());
        HWND h = vexo::win::buscarVentana(L"Vexo");
        // Both windows of the role carry the title "Vexo"; only HostMainWindow is marked, so the
        // class shows which one was found.
        comprobar(h && claseDe(h) == L"HostMainWindow", ("se halla la ventana marcada y no la otra del mismo título (" + e + ")").c_str());
        // Without a window the rest of this state's checks cannot run, so the role is killed and
        // the next state is tried.
        if (!h) {
            TerminateProcess(primera, 1);
            continue;
        }
        comprobar(estado == L"minimizada" ? IsIconic(h) : !IsWindowVisible(h), ("la ventana empieza " + e).c_str());
        vexo::win::traerAlFrente(h);
        // The window belongs to another process, so its new state is polled rather than checked
        // once.
        comprobar(prueba::esperarQue([h] { return IsWindowVisible(h) && !IsIconic(h); }),
                  ("queda visible y restaurada (" + e + ")").c_str());
        comprobar(prueba::esperarQue([h] { return GetForegroundWindow() == h; }), ("queda al frente (" + e + ")").c_str());
        Sleep(200);
        PostMessageW(h, WM_CLOSE, 0, 0);
        // 101 means exactly one show request reached the window before WM_CLOSE.
        comprobar(prueba::esperarFin(primera) == 101, ("la primera recibe un aviso de mostrar (" + e + ")").c_str());
        CloseHandle(primera);
    }

    // A hung first instance: the second start still hands over and ends.
    {
        const std::wstring evento = L"VexoPruebaColgada-" + pid;
        HANDLE listo = CreateEventW(nullptr, TRUE, FALSE, evento.c_str());
        HANDLE primera = prueba::lanzarRol(L"colgada " + evento);
        comprobar(primera && WaitForSingleObject(listo, 10000) == WAIT_OBJECT_0, "la primera crea su ventana y se cuelga");
        HANDLE hilo = CreateThread(nullptr, 0, buscarYTraer, nullptr, 0, nullptr);
        comprobar(WaitForSingleObject(hilo, 10000) == WAIT_OBJECT_0, "buscar y traer una ventana colgada no se queda esperando");
        // The hung role would sleep for 30 s, so it is killed here.
        TerminateProcess(primera, 0);
        CloseHandle(primera);
    }
    return prueba::fin();
}
