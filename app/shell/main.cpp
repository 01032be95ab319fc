// Entry of the application logic: the host loads data/app.so and calls
// vexo_iniciar() with its window; start-up then runs in this order.

#include "platform/anfitrion.h"
#include "platform/arranque_automatico.h"
#include "platform/gestor_ventana.h"
#include "platform/ingreso_navegador.h"
#include "platform/tarea.h"
#include "service/api.h"
#include "shell/apariencia.h"
#include "shell/inicio_page.h"
#include "shell/registro.h"
#include "update/actualizador.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <cstdio>

namespace {
QCoro::Task<> arrancar(Anfitrion *anfitrion)
{
    // 2. The session-expired hook.
    Api::i().alExpirar = sesionExpirada;

    // The browser sign-in brings this window to the front when the browser returns.
    auto *ingreso = new IngresoNavegador(&Api::i());
    ingreso->alVolver = [] {
        GestorVentana::i().mostrar();
        GestorVentana::i().enfocar();
    };
    Api::i().setIngresoNavegador(ingreso);

    // 3. The stored session (not verified with the service here). A store that
    // cannot be opened starts the program signed out.
    bool sesion = false;
    try {
        sesion = co_await Api::i().cargarSesion();
    } catch (...) {
        sesion = false;
    }

    // 4. Tray integration: not built yet, so closing the window ends the program.

    // 5. The root with its first screen.
    QQuickView *vista = anfitrion->vista();
    vista->setResizeMode(QQuickView::SizeRootObjectToView);
    vista->setInitialProperties({{QStringLiteral("sesion"), sesion}});
    vista->setSource(QUrl(QStringLiteral("qrc:/Vexo/VexoApp.qml")));
    if (vista->status() != QQuickView::Ready) {
        for (const QQmlError &e : vista->errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        QCoreApplication::exit(1);
        co_return;
    }
    anfitrion->primeraPantallaLista();

    // 6. The updater's timers.
    Actualizador::i().iniciar();
}
}

extern "C" Q_DECL_EXPORT int vexo_iniciar(Anfitrion *anfitrion, int, char **)
{
    // 1. The UI layer: the host made the application and the engine; the module,
    // style and desktop appearance are set up before any screen exists.
    registrarVexo(anfitrion->vista()->engine());
    Apariencia::i().seguirEscritorio();
    GestorVentana::instalar(new GestorVentana(anfitrion));
    // While the folder sync is on, the person's log-in starts this program hidden.
    ArranqueAutomatico::i().habilitar(ArranqueAutomatico::programaPara(QCoreApplication::applicationFilePath()));
    lanzar(arrancar(anfitrion));
    return 0;
}
