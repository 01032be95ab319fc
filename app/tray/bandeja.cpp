/*
 * Drives the tray icon and its menu. iniciar connects the close button, the icon's press and
 * choice signals, and the sync and update notices; after that every change rebuilds the whole
 * menu, with actualizarMenu passing estado through the static menu. The person's choices arrive as
 * keys, which onTrayMenuItemClick dispatches. Quitting goes through _salir, which stops the active
 * engine before the icon, the window and the program end.
 */
#include "tray/bandeja.h"

#include "platform/fin_programa.h"
#include "platform/gestor_ventana.h"
#include "platform/tarea.h"
#include "service/api.h"
#include "sync/sincronizador.h"
#include "update/actualizador.h"

#include <QDesktopServices>
#include <QPointer>

namespace {
Bandeja *gBandeja = nullptr;
}

Bandeja::Bandeja(IconoBandeja *icono, GestorVentana *gestor, Actualizador *actualizador, QObject *parent)
    : QObject(parent), _icono(icono), _gestor(gestor), _act(actualizador)
{
    // Default seams, replaceable after construction so nothing really exits or opens.
    terminar = [](int codigo) { terminarPrograma(codigo); };
    abrir = [](const QUrl &u) { return QDesktopServices::openUrl(u); };
}

Bandeja &Bandeja::i()
{
    if (!gBandeja)
        gBandeja = new Bandeja(new IconoBandejaQt, &GestorVentana::i(), &Actualizador::i());
    return *gBandeja;
}

QList<EntradaMenu> Bandeja::menu(const EstadoMenu &e)
{
    QList<EntradaMenu> m;
    // Rows without a key are labels. The status shows only while an engine is active; otherwise
    // the row says "apagada".
    m << EntradaMenu{{}, QStringLiteral("Carpeta Vexo: ") + (e.syncActiva ? e.situacion : QStringLiteral("apagada")), false};
    // Empty key and text with separador set make a separator.
    m << EntradaMenu{{}, {}, false, true};
    if (e.versionNovedad)
        m << EntradaMenu{QStringLiteral("actualizar"), QStringLiteral("Actualizar a Vexo ") + *e.versionNovedad, true};
    m << EntradaMenu{QStringLiteral("abrir"), QStringLiteral("Abrir Vexo"), true};
    // These two act on sincronizadorActivo, so they are greyed out while the sync is off.
    m << EntradaMenu{QStringLiteral("carpeta"), QStringLiteral("Abrir mi carpeta Vexo"), e.syncActiva};
    m << EntradaMenu{QStringLiteral("sync"), QStringLiteral("Sincronizar ahora"), e.syncActiva};
    m << EntradaMenu{QStringLiteral("web"), QStringLiteral("Ir a ") + e.host, true};
    m << EntradaMenu{{}, {}, false, true};
    m << EntradaMenu{QStringLiteral("salir"), QStringLiteral("Salir de Vexo"), true};
    return m;
}

EstadoMenu Bandeja::estado() const
{
    EstadoMenu e;
    if (Sincronizador *s = sincronizadorActivo()) {
        e.syncActiva = true;
        e.situacion = s->situacion();
    }
    if (const auto n = _act->novedad())
        e.versionNovedad = n->version;
    e.host = QUrl(Api::i().urlBase()).host();
    return e;
}

QCoro::Task<> Bandeja::iniciar()
{
    // Later calls return at once, so no signal is ever connected twice.
    if (_iniciada)
        co_return;
    _iniciada = true;
    // From now on the close button only asks; onWindowClose decides.
    _gestor->prevenirCierre(true);
    connect(_gestor, &GestorVentana::cierreSolicitado, this, [this] { lanzar(onWindowClose()); });
    _icono->ponerAyuda(QStringLiteral("Vexo"));
    _icono->mostrar();
    connect(_icono, &IconoBandeja::pulsado, _icono, &IconoBandeja::mostrarMenu);
    connect(_icono, &IconoBandeja::elegido, this, &Bandeja::onTrayMenuItemClick);

    // The menu follows the sync's status text and the waiting update.
    connect(&AvisosSync::i(), &AvisosSync::activoChanged, this, [this] {
        // The status connection moves to the new engine before the menu is rebuilt.
        _seguirSync();
        lanzar(actualizarMenu());
    });
    connect(_act, &Actualizador::novedadChanged, this, [this] { lanzar(actualizarMenu()); });
    // Picks up an engine that was already active; later ones come through activoChanged.
    _seguirSync();
    co_await actualizarMenu();
}

void Bandeja::_seguirSync()
{
    // Drops the previous engine's connection, so its status changes no longer reach this menu.
    disconnect(_situacion);
    if (Sincronizador *s = sincronizadorActivo())
        _situacion = connect(s, &Sincronizador::situacionChanged, this, [this] { lanzar(actualizarMenu()); });
}

QCoro::Task<> Bandeja::actualizarMenu()
{
    _icono->ponerMenu(menu(estado()));
    co_return;
}

void Bandeja::onTrayMenuItemClick(const QString &clave)
{
    if (clave == QLatin1String("actualizar")) {
        lanzar(_act->aplicar(false));
    } else if (clave == QLatin1String("abrir")) {
        lanzar(mostrarVentana());
    } else if (clave == QLatin1String("carpeta")) {
        if (Sincronizador *s = sincronizadorActivo())
            abrir(QUrl::fromLocalFile(s->raiz()));
    } else if (clave == QLatin1String("sync")) {
        if (Sincronizador *s = sincronizadorActivo())
            lanzar(s->sincronizar());
    } else if (clave == QLatin1String("web")) {
        abrir(QUrl(Api::i().urlBase()));
    } else if (clave == QLatin1String("salir")) {
        lanzar(_salir());
    }
}

QCoro::Task<> Bandeja::onWindowClose()
{
    // Hidden with no tray to come back from, the program could be neither seen nor quit.
    if (!_icono->hayBandeja()) {
        co_await _salir();
        co_return;
    }
    // With the window hidden, one of aplicarSiPuede's conditions holds, so a waiting update may
    // install now.
    _gestor->ocultar();
    co_await _act->aplicarSiPuede();
}

QCoro::Task<> Bandeja::mostrarVentana()
{
    _gestor->mostrar();
    _gestor->enfocar();
    co_return;
}

QCoro::Task<> Bandeja::_salir()
{
    if (QPointer<Sincronizador> s = sincronizadorActivo())
        co_await s->detener();
    _icono->quitar();
    // Close requests stop being intercepted before the window is destroyed.
    _gestor->prevenirCierre(false);
    _gestor->destruir();
    // Goes through the seam, so a replaced terminar decides what ending means.
    terminar(0);
}
