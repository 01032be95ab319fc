/*
 * Backs the QML sync panel. It follows whichever engine sincronizadorActivo returns, re-attaching
 * when AvisosSync reports a change and forwarding the engine's signals as cambio, the notify
 * signal of every property. Actions run as coroutines started with lanzar. Each holds a QPointer
 * to the panel and stops touching members once the panel is gone after an await.
 */
#include "sync/panel_sync_state.h"

#include "files/tipos_archivo.h"
#include "platform/interaccion.h"
#include "platform/tarea.h"

#include <QDesktopServices>

namespace {

constexpr qint64 kMaxArchivos = 300;
constexpr qint64 kMaxBytes = 2147483648LL;
constexpr qint64 kTopeMedida = 20000;

}

PanelSyncState::PanelSyncState(QObject *parent) : QObject(parent)
{
    abridor = [](const QUrl &u) { return QDesktopServices::openUrl(u); };
    connect(&AvisosSync::i(), &AvisosSync::activoChanged, this, &PanelSyncState::_seguir);
    _seguir();
    // The configured folder, for the line under the switch while the sync is off.
    lanzar([](QPointer<PanelSyncState> yo) -> QCoro::Task<> {
        const QString ruta = co_await rutaSincronizacion();
        // The folder is filled in only if nothing set it while the lookup ran, so a folder chosen
        // in the meantime is not overwritten.
        if (yo && yo->_carpetaSync.isEmpty())
            yo->setCarpetaSync(ruta);
    }(this));
}

void PanelSyncState::_seguir()
{
    // The old engine's connections are dropped first, so no engine is ever connected twice.
    if (_motor)
        disconnect(_motor, nullptr, this, nullptr);
    _motor = sincronizadorActivo();
    if (_motor) {
        connect(_motor, &Sincronizador::situacionChanged, this, &PanelSyncState::cambio);
        connect(_motor, &Sincronizador::avisoChanged, this, &PanelSyncState::cambio);
    }
    // The signal is emitted even when the engine is unchanged, so activo and the texts are read
    // again.
    Q_EMIT cambio();
}

QString PanelSyncState::situacion() const
{
    // Each getter asks for the active engine at call time instead of using _motor.
    const Sincronizador *s = sincronizadorActivo();
    return s ? s->situacion() : QString();
}

QString PanelSyncState::aviso() const
{
    const Sincronizador *s = sincronizadorActivo();
    return s ? s->aviso() : QString();
}

QString PanelSyncState::ruta() const
{
    if (const Sincronizador *s = sincronizadorActivo())
        return s->raiz();
    if (!_carpetaSync.isEmpty())
        return _carpetaSync;
    return Sincronizador::porDefecto();
}

void PanelSyncState::setCarpetaSync(const QString &ruta)
{
    if (ruta == _carpetaSync)
        return;
    _carpetaSync = ruta;
    Q_EMIT cambio();
}

bool PanelSyncState::pideConfirmacion(const Sincronizador::Medida &m)
{
    // The limits are crossed only by going strictly over them: exactly 300 files and 2 GiB pass
    // without a question, while 301 files asks.
    return m.archivos > kMaxArchivos || m.bytes > kMaxBytes;
}

QString PanelSyncState::textoConfirmacion(const QString &ruta, const Sincronizador::Medida &m)
{
    // medir stops counting at 20000 files.
    const QString cuantos = m.archivos < kTopeMedida ? QString::number(m.archivos) : QStringLiteral("más de 20.000");
    return ruta + QStringLiteral("\n\nTiene ") + cuantos + QStringLiteral(" archivo(s) (") + peso(m.bytes)
           + QStringLiteral("). Todo se subirá a «Mis archivos» y contará en el espacio de su plan.");
}

void PanelSyncState::cambiarSincronizacion(bool encender)
{
    lanzar(_cambiarSincronizacion(encender));
}

void PanelSyncState::cambiarUbicacion()
{
    lanzar(_cambiarCarpeta());
}

QCoro::Task<> PanelSyncState::_cambiarSincronizacion(bool encender)
{
    QPointer vivo(this);
    // The panel is marked busy before the await so the switch can show it. Errors are swallowed,
    // and busy is cleared afterwards unless the panel was destroyed meanwhile.
    _ocupado = true;
    Q_EMIT cambio();
    try {
        if (encender)
            co_await activarSincronizacion();
        else
            co_await desactivarSincronizacion(true);
    } catch (...) {
        // The action ends here without a message; the status text tells the rest.
    }
    if (!vivo)
        co_return;
    _ocupado = false;
    Q_EMIT cambio();
}

QCoro::Task<> PanelSyncState::_cambiarCarpeta()
{
    QPointer vivo(this);
    const std::optional<QString> elegida =
        co_await interaccion().elegirCarpeta(QStringLiteral("Elija la carpeta que se subirá a Vexo"), ruta());
    if (!elegida || !vivo)
        co_return;
    // The chooser may answer with a file: URL, which becomes a local path; any other answer is
    // used as given.
    const QString ruta = QUrl(*elegida).isLocalFile() ? QUrl(*elegida).toLocalFile() : *elegida;

    if (Sincronizador::rutaProhibida(ruta)) {
        interaccion().aviso(Sincronizador::avisoRutaProhibida(), true);
        co_return;
    }
    try {
        // The folder is measured before anything changes, so that a large one can be turned down.
        const Sincronizador::Medida m = co_await Sincronizador::medir(ruta);
        if (!vivo)
            co_return;
        if (pideConfirmacion(m)) {
            const bool si = co_await interaccion().confirmar(QStringLiteral("¿Sincronizar esta carpeta?"),
                                                             textoConfirmacion(ruta, m), QStringLiteral("Sí, sincronizar"));
            if (!si || !vivo)
                co_return;
        }
        co_await cambiarCarpetaSincronizada(ruta);
    } catch (...) {
        co_return; // a failure ends the action without a message
    }
    if (!vivo)
        co_return;
    // setCarpetaSync signals only when the folder changes, so the extra cambio is sent even when
    // the chosen folder equals the stored one.
    setCarpetaSync(ruta);
    Q_EMIT cambio();
    interaccion().aviso(QStringLiteral("Carpeta sincronizada: ") + ruta);
}

void PanelSyncState::abrirCarpeta()
{
    // A file: address built here from the local path, never one from elsewhere.
    abridor(QUrl::fromLocalFile(ruta()));
}

void PanelSyncState::sincronizarAhora()
{
    // Does nothing while sync is off; the pass is started and not awaited.
    if (Sincronizador *s = sincronizadorActivo())
        lanzar(s->sincronizar());
}
