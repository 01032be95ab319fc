// Entry of the application logic: the host loads data/app.so and calls
// vexo_iniciar() with its window; start-up then runs in this order.

#include "platform/anfitrion.h"
#include "platform/arranque_automatico.h"
#include "platform/gestor_ventana.h"
#include "platform/ingreso_navegador.h"
#include "platform/tarea.h"
#include "service/api.h"
#include "shell/apariencia.h"
#include "shell/estilo.h"
#include "shell/inicio_page.h"
#include "shell/registro.h"
#include "shell/traduccion.h"
#include "tray/bandeja.h"
#include "update/actualizador.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlEngine>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <cstdio>

namespace {
// Ends the process with code 1 once the event loop runs: exit() before exec()
// would be lost and leave a hidden process behind.
void terminarConFallo()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

QCoro::Task<> arrancar(Anfitrion *anfitrion)
{
    // The desktop's light or dark setting is asked for first; the first screen
    // is built while the portal answers, and the window waits for the answer
    // before it is shown, so the first frame is already in the desktop's theme.
    QCoro::Task<> apariencia = Apariencia::i().seguirEscritorio();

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

    // 4. The tray icon and menu; from here on the close button hides the window.
    co_await Bandeja::i().iniciar();

    // 5. The root with its first screen, in the desktop's theme.
    QQuickView *vista = anfitrion->vista();
    vista->setResizeMode(QQuickView::SizeRootObjectToView);
    // The dialogs and messages are built after the first frame (below).
    vista->setInitialProperties({{QStringLiteral("sesion"), sesion}, {QStringLiteral("dialogosListos"), false}});
    vista->setSource(QUrl(QStringLiteral("qrc:/Vexo/VexoApp.qml")));
    if (vista->status() != QQuickView::Ready) {
        for (const QQmlError &e : vista->errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        terminarConFallo();
        co_return;
    }
    co_await std::move(apariencia);
    vista->setColor(Estilo::i().fondo());
    // Once the first frame is on screen the overlay of dialogs and messages is
    // built; messages asked for before then wait in their queue.
    QPointer<QQuickItem> raiz = vista->rootObject();
    auto primerCuadro = std::make_shared<QMetaObject::Connection>();
    *primerCuadro = QObject::connect(
        vista, &QQuickWindow::frameSwapped, raiz,
        [raiz, primerCuadro] {
            QObject::disconnect(*primerCuadro);
            if (raiz)
                raiz->setProperty("dialogosListos", true);
        },
        Qt::QueuedConnection);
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
    instalarTraducciones();
    GestorVentana::instalar(new GestorVentana(anfitrion));
    // While the folder sync is on, the person's log-in starts this program hidden.
    ArranqueAutomatico::i().habilitar(ArranqueAutomatico::programaPara(QCoreApplication::applicationFilePath()));
    lanzar(arrancar(anfitrion));
    return 0;
}
