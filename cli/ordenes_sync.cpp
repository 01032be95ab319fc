// sincronizar [--una-vez] [CARPETA]: the folder sync without a window.

#include "interrupcion.h"
#include "ordenes.h"
#include "visible.h"
#include "platform/tarea.h"
#include "service/api.h"
#include "sync/sincronizador.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QScopeGuard>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

namespace {

// Says when the command should stop watching: a signal or an expired session.
// `ahora` finishes once when a stop is asked for, and whoever awaits it
// resumes from the event loop.
struct Parada {
    QObject contexto;
    QPromise<void> promesa;
    QFuture<void> ahora;
    bool pedida = false;

    Parada()
    {
        promesa.start();
        ahora = promesa.future();
        QObject::connect(&Interrupcion::i(), &Interrupcion::pedida, &contexto, [this] { pedir(); });
        if (Interrupcion::senal())
            pedir();
    }
    void pedir()
    {
        if (!pedida) {
            pedida = true;
            promesa.finish();
        }
    }
};

// The folder as an absolute path without "." or ".." in it, so that "~/."
// or "Vexo/.." names the folder it is.
QString absoluta(const QString &carpeta)
{
    return QDir::cleanPath(QFileInfo(carpeta).absoluteFilePath());
}

QCoro::Task<int> sincronizar(QStringList argumentos)
{
    const bool unaVez = tomarBandera(argumentos, QStringLiteral("--una-vez"));
    if (argumentos.size() > 1 || (!argumentos.isEmpty() && argumentos.first().startsWith(QLatin1String("--")))) {
        errores() << "Uso: vexo-cli sincronizar [--una-vez] [CARPETA]\n";
        co_return 2;
    }
    // The window's rule: never a home folder, a drive or a system folder.
    auto prohibida = [](const QString &carpeta) {
        if (!Sincronizador::rutaProhibida(carpeta))
            return false;
        errores() << Sincronizador::avisoRutaProhibida() << "\n";
        return true;
    };
    if (!argumentos.isEmpty() && prohibida(absoluta(argumentos.first())))
        co_return 2;
    if (!co_await Api::i().cargarSesion()) {
        errores() << "No hay una sesión iniciada. Entre primero con «vexo-cli ingresar».\n";
        co_return 1;
    }
    const QString carpeta = absoluta(argumentos.isEmpty() ? co_await rutaSincronizacion() : argumentos.first());
    if (prohibida(carpeta))
        co_return 2;

    auto *motor = new Sincronizador(carpeta);
    // Let go when the command ends, once no pass is running any more.
    const auto soltar = qScopeGuard([motor] { motor->descartar(); });
    const QMetaObject::Connection estados = QObject::connect(motor, &Sincronizador::situacionChanged, motor, [motor] {
        salida() << visible(motor->situacion()) << "\n";
        salida().flush();
    });
    // A damaged index set aside: said once, on standard error.
    QObject::connect(motor, &Sincronizador::avisoChanged, motor, [motor] {
        errores() << visible(motor->aviso()) << "\n";
        errores().flush();
    });
    // A signal stops the engine before its requests are aborted: no upload
    // starts any more, the pass in progress saves what it recorded, and
    // "Detenido" is the last status shown.
    QObject::connect(&Interrupcion::i(), &Interrupcion::pedida, motor, [motor, estados] {
        lanzar(motor->detener());
        QObject::disconnect(estados);
    });

    Parada parada;
    bool expirada = false;
    // An expired session stops the engine; the pass in progress then ends with its text.
    Api::i().alExpirar = [motor, &parada, &expirada]() -> QCoro::Task<> {
        expirada = true;
        co_await motor->detener();
        parada.pedir();
    };

    try {
        co_await motor->preparar();
    } catch (...) {
        if (Interrupcion::senal())
            co_return 1;
        errores() << "No se pudo preparar la carpeta " << carpeta << ": " << mensajeDe(std::current_exception()) << "\n";
        co_return 1;
    }

    if (unaVez) {
        // Files too recent for this pass are taken by its follow-ups.
        co_await motor->sincronizarHastaTerminar();
        Api::i().alExpirar = nullptr;
        co_return motor->situacion().startsWith(QLatin1String("Error")) ? 1 : 0;
    }

    lanzar(motor->iniciar());
    // (Awaited as a future: QTimer::timeout carries a private tag that Qt's
    // headers pass as a null reference to the generic slot qCoro connects.)
    if (!parada.pedida)
        co_await parada.ahora;
    co_await motor->detener();
    // A pass still running finishes its files in flight and saves the index.
    while (motor->corriendo())
        co_await qCoro(motor, &Sincronizador::pasadaTerminada);
    Api::i().alExpirar = nullptr;
    co_return expirada ? 1 : 0;
}

RegistroOrden r(QStringLiteral("sincronizar"), sincronizar, QStringLiteral("sincronizar [--una-vez] [CARPETA]"));
}
