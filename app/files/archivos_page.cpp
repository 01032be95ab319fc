/*
 * Backs the file browser page: it keeps the current scope (_ambito) and folder path (_camino),
 * loads listings through Api, filters them by the search text, and feeds ModeloItems and the
 * derived labels to the view, with cambio announcing every change. Clicks and menu choices start
 * coroutines through lanzar, and most of them hold a QPointer that is checked after each await,
 * since the page may be destroyed meanwhile. Loads are numbered, so only the newest one writes
 * results. Changes run through _accion show a notice and reload the folder, and failures go
 * through _manejar before becoming notices. Sync marks follow the active Sincronizador and are
 * reconnected whenever its activity changes.
 */
#include "files/archivos_page.h"
#include "files/rutinas.h"
#include "platform/interaccion.h"
#include "platform/tarea.h"
#include "service/api.h"
#include "sync/sincronizador.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStyleHints>
#include <QVariantMap>

namespace {
// The message of a caught failure: the service's words for an ApiError, the
// action's own text for anything else.
QString mensajeDe(std::exception_ptr fallo, const QString &otro)
{
    // Rethrowing is the only way to test the type held by an exception_ptr; the catch clauses
    // choose the text.
    try {
        std::rethrow_exception(fallo);
    } catch (const ApiError &e) {
        return e.mensaje;
    } catch (...) {
        return otro;
    }
}
}

ArchivosPageState::ArchivosPageState(QObject *parent) : QObject(parent)
{
    // The model asks the page about each row's sync mark through this callback, so marks depend on
    // _ambito and the active engine.
    _modelo.marcado = [this](const VexoItem &item) { return _sincronizado(item); };
    // titulo, inicial and primerNombre are derived from the account name, so a new name has to
    // re-emit cambio.
    connect(&Api::i(), &Api::nombreChanged, this, &ArchivosPageState::cambio);
    connect(&AvisosSync::i(), &AvisosSync::activoChanged, this, &ArchivosPageState::_seguirSync);
    // Called once here so that an engine already running when the page is built is tracked before
    // any activoChanged arrives.
    _seguirSync();
}

ArchivosPageState::~ArchivosPageState()
{
    disconnect(_conexionMotor);
}

void ArchivosPageState::iniciar()
{
    // Only the first call starts the folder load, the sync folder read and the sync resume; the
    // three run side by side.
    if (_iniciado)
        return;
    _iniciado = true;
    lanzar(_cargar());
    lanzar(_leerCarpetaSync());
    lanzar(_reanudarSync());
}

void ArchivosPageState::setActiva(bool activa)
{
    // Setting the same value returns early, so repeated activations neither emit nor reload.
    if (activa == _activa)
        return;
    _activa = activa;
    Q_EMIT activaChanged();
    // Coming back to this destination reloads the folder; the shell marking the
    // new page active for the first time is not a return (the page loads itself).
    if (_activa && _vistaAntes && _iniciado)
        cargar();
    // The flag is set after the reload check, so the first activation never reloads. Example: true
    // (no reload, flag set), then false, then true reloads once the page has started.
    if (_activa)
        _vistaAntes = true;
}

void ArchivosPageState::setCarpetaSync(const QString &ruta)
{
    _carpetaSync = ruta;
    Q_EMIT cambio();
}

// ------------------------------------------------------------------ derived values

QList<VexoItem> ArchivosPageState::mostrados() const
{
    // _filtro is already lowercased and trimmed by buscar, so only the name is lowered here:
    // filter "inf" matches "Informe.pdf".
    if (_filtro.isEmpty())
        return _elementos;
    QList<VexoItem> r;
    for (const VexoItem &it : _elementos) {
        if (it.nombre.toLower().contains(_filtro))
            r.append(it);
    }
    return r;
}

QStringList ArchivosPageState::migas() const
{
    // One name per opened folder, with the scope root left out; irA(n) keeps the first n of these.
    QStringList nombres;
    for (const VexoItem &c : _camino)
        nombres.append(c.nombre);
    return nombres;
}

std::optional<QString> ArchivosPageState::_carpetaId() const
{
    // An empty path means the scope root, which is requested with no folder id.
    if (_camino.isEmpty())
        return std::nullopt;
    return _camino.last().id;
}

QString ArchivosPageState::tituloAmbito() const
{
    // Shared is checked before NAS; the NAS label uses a generic company name until _pedirEmpresa
    // has stored the real one.
    if (_compartido())
        return QStringLiteral("Compartidos conmigo");
    if (_nas())
        return QStringLiteral("NAS de ") + _empresa.value_or(QStringLiteral("la empresa"));
    return QStringLiteral("Mis archivos");
}

QString ArchivosPageState::primerNombre() const
{
    const QString nombre = Api::i().nombre();
    // The text up to the first space: "Ana María" gives "Ana", a name without spaces is kept
    // whole, and a leading space gives an empty result.
    const qsizetype espacio = nombre.indexOf(QLatin1Char(' '));
    return espacio < 0 ? nombre : nombre.left(espacio);
}

QString ArchivosPageState::titulo() const
{
    // Inside a folder the title is that folder's name; at the root it greets by first name, or
    // falls back to "Mis archivos" when there is none.
    if (!_camino.isEmpty())
        return _camino.last().nombre;
    const QString primero = primerNombre();
    return primero.isEmpty() ? QStringLiteral("Mis archivos") : QStringLiteral("Hola, ") + primero;
}

QString ArchivosPageState::inicial() const
{
    const QString primero = primerNombre();
    if (primero.isEmpty())
        return QStringLiteral("?");
    // The first character, whole even when it takes two code units.
    const qsizetype largo = primero.at(0).isHighSurrogate() && primero.size() > 1 ? 2 : 1;
    return primero.left(largo).toUpper();
}

QString ArchivosPageState::lineaRaiz() const
{
    // Counts every loaded item, not the filtered ones: with 12 loaded and a search showing 3 it
    // still says "12 elemento(s)".
    return tituloAmbito() + QStringLiteral(" · ") + QString::number(_elementos.size()) + QStringLiteral(" elemento(s)");
}

QString ArchivosPageState::destino() const
{
    return _camino.isEmpty() ? tituloAmbito() : _camino.last().nombre;
}

QVariantList ArchivosPageState::pestanas() const
{
    // Without a known company there are no tabs; with one there are three, the empty value
    // selecting own files, which is the empty _ambito.
    if (!_empresa)
        return {};
    auto pestana = [](const QString &valor, const QString &etiqueta, const QString &icono) {
        return QVariantMap{{QStringLiteral("valor"), valor}, {QStringLiteral("etiqueta"), etiqueta},
                           {QStringLiteral("icono"), icono}};
    };
    return {pestana(QString(), QStringLiteral("Míos"), QStringLiteral("person")),
            pestana(QStringLiteral("compartido"), QStringLiteral("Compartidos"), QStringLiteral("people")),
            pestana(QStringLiteral("nas"), QStringLiteral("NAS · ") + *_empresa, QStringLiteral("dns"))};
}

QString ArchivosPageState::cuerpo() const
{
    // Loading and failure replace the list only when no items are held, so earlier items stay
    // visible during a reload. "vacio" checks the model's rows, so a search with no hits also
    // counts as empty.
    if (_cargando && _elementos.isEmpty())
        return QStringLiteral("cargando");
    if (_error && _elementos.isEmpty())
        return QStringLiteral("fallo");
    if (_modelo.rowCount() == 0)
        return QStringLiteral("vacio");
    return QStringLiteral("mostrando");
}

QString ArchivosPageState::vacioIcono() const
{
    // The three empty-state texts share one order of checks: failure, then an active search, then
    // the root of the shared scope, then a plain empty folder.
    if (cuerpo() == QLatin1String("fallo"))
        return QStringLiteral("cloud_off");
    if (!_filtro.isEmpty())
        return QStringLiteral("search_off");
    if (_compartido() && _camino.isEmpty())
        return QStringLiteral("people");
    return QStringLiteral("folder_open");
}

QString ArchivosPageState::vacioTitulo() const
{
    if (cuerpo() == QLatin1String("fallo"))
        return error();
    if (!_filtro.isEmpty())
        return QStringLiteral("Sin resultados");
    if (_compartido() && _camino.isEmpty())
        return QStringLiteral("Aún no le han compartido nada");
    return QStringLiteral("Esta carpeta está vacía");
}

QString ArchivosPageState::vacioDetalle() const
{
    if (cuerpo() == QLatin1String("fallo") || !_filtro.isEmpty())
        return {};
    if (_compartido() && _camino.isEmpty())
        return QStringLiteral("Lo que otras personas de su empresa compartan con usted aparecerá aquí.");
    // Files can be dropped on the window on the desktop.
    return QStringLiteral("Arrastre archivos aquí o use «Subir».");
}

bool ArchivosPageState::_sincronizado(const VexoItem &item) const
{
    // Only files in the own-files scope can be marked; folders, other scopes, or no active engine
    // never get a mark.
    if (!_ambito.isEmpty() || item.esCarpeta)
        return false;
    Sincronizador *motor = sincronizadorActivo();
    return motor && motor->subido(item.id);
}

QString ArchivosPageState::_fecha(const QDateTime &momento)
{
    // Local date as day/month/year with two-digit day and month: day 5 and month 3 give "05/03/"
    // followed by the full year.
    const QDate d = momento.toLocalTime().date();
    return QStringLiteral("%1/%2/%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year());
}

void ArchivosPageState::_mostrar()
{
    // The model receives the filtered list, then cambio tells the view that every derived value
    // may have changed.
    _modelo.fijar(mostrados());
    Q_EMIT cambio();
}

void ArchivosPageState::_seguirSync()
{
    // The marks follow the active engine: its appearance, its going, and each
    // change of what it uploaded.
    disconnect(_conexionMotor);
    // Any previous link is dropped first (disconnecting an empty connection does nothing), so
    // switching engines never leaves two links.
    _motor = sincronizadorActivo();
    if (_motor)
        _conexionMotor = connect(_motor, &Sincronizador::idsSubidosChanged, &_modelo, &ModeloItems::refrescarMarcas);
    // Refreshing with no engine clears the marks left by an engine that has gone.
    _modelo.refrescarMarcas();
}

// ------------------------------------------------------------------ loading and navigation

void ArchivosPageState::cargar()
{
    lanzar(_cargar());
}

QCoro::Task<> ArchivosPageState::_cargar()
{
    QPointer<ArchivosPageState> vivo(this);
    // The newest load wins: an older one finishing later is dropped.
    const int carga = ++_ultimaCarga;
    _cargando = true;
    _error.reset();
    Q_EMIT cambio();

    // Asked in parallel while the company is unknown, and asked again on each load until an answer
    // arrives.
    if (!_empresa)
        lanzar(_pedirEmpresa());

    // Scope and folder are taken before the await, so the result is recorded for what was asked
    // even if the person navigates meanwhile.
    const Origen origen{_ambito, _carpetaId()};
    std::exception_ptr fallo;
    try {
        QList<VexoItem> items = co_await Api::i().listar(origen.carpeta, origen.ambito);
        // Results are kept only while the page exists and no newer load has started.
        if (vivo && carga == _ultimaCarga) {
            _elementos = std::move(items);
            _origen = origen;
        }
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!vivo)
        co_return;
    if (fallo) {
        // A stale failure is still handled; vivo is checked again after _manejar before any member
        // is touched.
        _manejar(fallo);
        if (!vivo)
            co_return;
        // Only the newest load records its error message.
        if (carga == _ultimaCarga) {
            _error = mensajeDe(fallo, QStringLiteral("Sin conexión con vexo."));
            // Items held from another folder are not this folder's: the failure
            // shows in their place instead of them under this folder's name.
            if (_origen != origen) {
                _elementos.clear();
                _origen.reset();
            }
        }
    }
    // Only the newest load clears the loading state, so an older one finishing late never hides a
    // newer one's spinner.
    if (carga == _ultimaCarga) {
        _cargando = false;
        _mostrar();
    }
}

QCoro::Task<> ArchivosPageState::_pedirEmpresa()
{
    QPointer<ArchivosPageState> vivo(this);
    const std::optional<QString> empresa = co_await Api::i().empresaActiva();
    // No answer leaves _empresa unset, so the next load asks again.
    if (vivo && empresa) {
        _empresa = empresa;
        Q_EMIT cambio();
    }
}

QCoro::Task<> ArchivosPageState::_leerCarpetaSync()
{
    QPointer<ArchivosPageState> vivo(this);
    try {
        // A failed read is ignored and _carpetaSync keeps its previous value; no cambio is emitted
        // here.
        const QString ruta = co_await rutaSincronizacion();
        if (vivo)
            _carpetaSync = ruta;
    } catch (...) {
    }
}

QCoro::Task<> ArchivosPageState::_reanudarSync()
{
    QPointer<ArchivosPageState> vivo(this);
    // Nothing to resume when an engine already runs. Only the stored value "1" turns sync on, and
    // a missing preference compares unequal.
    if (sincronizadorActivo())
        co_return;
    try {
        const std::optional<QString> sync = co_await Api::i().leerPref(QStringLiteral("sync"));
        if (sync != QStringLiteral("1"))
            co_return;
        // A failure while reading the preference or activating ends quietly, with no notice and no
        // cambio.
        co_await activarSincronizacion();
    } catch (...) {
        co_return;
    }
    if (vivo)
        Q_EMIT cambio();
}

void ArchivosPageState::_abrirCarpeta(const VexoItem &carpeta)
{
    // The search is cleared and shown at once, while the old items stay until the new folder's
    // listing arrives.
    _camino.append(carpeta);
    _filtro.clear();
    _busqueda.clear();
    _mostrar();
    cargar();
}

void ArchivosPageState::_irA(int n)
{
    // n is how many path entries to keep: 0 goes to the root, and n equal to the path size keeps
    // it all and only reloads. Path [A,B,C] with n = 1 leaves [A].
    if (n < 0 || n > _camino.size())
        return;
    _camino.remove(n, _camino.size() - n);
    Q_EMIT cambio();
    cargar();
}

void ArchivosPageState::irA(int n)
{
    _irA(n);
}

void ArchivosPageState::_cambiarAmbito(const QString &ambito)
{
    // A new scope resets path, items, origin and search so nothing from the old scope stays
    // visible while loading.
    if (ambito == _ambito)
        return;
    _ambito = ambito;
    _camino.clear();
    _elementos.clear();
    _origen.reset();
    _filtro.clear();
    _busqueda.clear();
    _mostrar();
    cargar();
}

void ArchivosPageState::cambiarAmbito(const QString &ambito)
{
    _cambiarAmbito(ambito);
}

bool ArchivosPageState::atras()
{
    // Acts only while the page is active and inside a folder, and returns false when it did
    // nothing; path [A,B] becomes [A].
    if (!_activa || _camino.isEmpty())
        return false;
    _irA(int(_camino.size()) - 1);
    return true;
}

void ArchivosPageState::buscar(const QString &texto)
{
    _busqueda = texto;
    // _busqueda keeps the typed text, while _filtro is used for matching: "  Foto " matches
    // "foto.png". Filtering is local and does not reload.
    _filtro = texto.toLower().trimmed();
    _mostrar();
}

void ArchivosPageState::alternarVista()
{
    _cuadricula = !_cuadricula;
    Q_EMIT cambio();
}

void ArchivosPageState::abrir(int fila)
{
    // An open that comes within the system double-click interval after the last one is ignored, so
    // a double click opens once.
    if (_ultimaApertura.isValid()
        && _ultimaApertura.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval())
        return;
    const VexoItem *item = _modelo.item(fila);
    if (!item)
        return;
    // The timer starts only once a row was found, so a click on a missing row does not block the
    // next one.
    _ultimaApertura.start();
    if (item->esCarpeta)
        _abrirCarpeta(*item);
    else if (item->vista)
        lanzar(_ver(*item));
    else
        lanzar(_opciones(*item));
}

void ArchivosPageState::opciones(int fila)
{
    if (const VexoItem *item = _modelo.item(fila))
        lanzar(_opciones(*item));
}

// ------------------------------------------------------------------ messages and wrappers

void ArchivosPageState::_manejar(std::exception_ptr fallo)
{
    // Every failure handled by the page passes through siExpiro here.
    siExpiro(fallo);
}

void ArchivosPageState::_aviso(const QString &texto, bool error)
{
    interaccion().aviso(texto, error);
}

// Used for rename, delete, area and new folder: success gives a notice and a full reload, and
// failure gives _manejar and then an error notice.
QCoro::Task<> ArchivosPageState::_accion(QCoro::Task<> operacion, QString exito)
{
    QPointer<ArchivosPageState> vivo(this);
    std::exception_ptr fallo;
    try {
        co_await std::move(operacion);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!vivo)
        co_return;
    if (!fallo) {
        _aviso(exito);
        // Awaited, so the action ends only after the listing has been refreshed.
        co_await _cargar();
        co_return;
    }
    _manejar(fallo);
    if (vivo)
        _aviso(mensajeDe(fallo, QStringLiteral("No se pudo completar. Revise su conexión.")), true);
}

// Like _accion but quiet on success: no notice and no reload.
QCoro::Task<> ArchivosPageState::_conAviso(QCoro::Task<> operacion, QString otro)
{
    QPointer<ArchivosPageState> vivo(this);
    std::exception_ptr fallo;
    try {
        co_await std::move(operacion);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!vivo || !fallo)
        co_return;
    _manejar(fallo);
    if (vivo)
        _aviso(mensajeDe(fallo, otro), true);
}

QCoro::Task<std::optional<QString>> ArchivosPageState::_pedirTexto(QString titulo, QString boton, QString inicial)
{
    const std::optional<QString> texto = co_await interaccion().pedirTexto(titulo, boton, inicial);
    if (!texto)
        co_return std::nullopt;
    // Cancel gives nullopt; the text is trimmed, so a reply of only spaces becomes empty, and
    // callers treat that as nothing.
    co_return texto->trimmed();
}

// ------------------------------------------------------------------ item actions

QCoro::Task<> ArchivosPageState::_opciones(VexoItem item)
{
    QPointer<ArchivosPageState> vivo(this);
    // The entries depend on the item, the scope and whether a company is known; a key not listed
    // below does nothing.
    const std::optional<QString> clave =
        co_await interaccion().elegir(item.nombre, QString(), entradasOpciones(item, _ambito, _empresa.has_value()), true);
    if (!vivo || !clave)
        co_return;
    if (*clave == QLatin1String("ver"))
        co_await _ver(item);
    else if (*clave == QLatin1String("descargar"))
        co_await _descargar(item);
    else if (*clave == QLatin1String("enlace"))
        co_await _copiarEnlace(item);
    else if (*clave == QLatin1String("area"))
        co_await _elegirArea(item);
    else if (*clave == QLatin1String("reportar"))
        co_await _reportar(item);
    else if (*clave == QLatin1String("bloquear"))
        co_await _bloquear(item);
    else if (*clave == QLatin1String("renombrar"))
        co_await _renombrar(item);
    else if (*clave == QLatin1String("eliminar"))
        co_await _eliminar(item);
}

QCoro::Task<> ArchivosPageState::_ver(VexoItem item)
{
    QPointer<ArchivosPageState> vivo(this);
    const QString ambito = _ambito;
    // The viewer's download request is launched separately and only while the page exists;
    // _descargar then reads the scope current at that moment.
    auto alDescargar = [vivo, item]() {
        if (vivo)
            lanzar(vivo->_descargar(item));
    };
    co_await _conAviso(verArchivo(item, ambito, alDescargar), QStringLiteral("No se pudo abrir el archivo."));
}

QCoro::Task<> ArchivosPageState::_descargar(VexoItem item)
{
    // The scope is read before the await, so the download uses the scope the item came from.
    const QString ambito = _ambito;
    co_await _conAviso(descargarArchivo(item.id, ambito), QStringLiteral("No se pudo descargar."));
}

QCoro::Task<> ArchivosPageState::_copiarEnlace(VexoItem item)
{
    QPointer<ArchivosPageState> vivo(this);
    bool copiado = false;
    try {
        // Any failure, of whatever type, ends in the same plain notice, without _manejar.
        const QString enlace = co_await Api::i().enlaceCompartir(item);
        QGuiApplication::clipboard()->setText(enlace);
        copiado = true;
    } catch (...) {
    }
    if (!vivo)
        co_return;
    if (copiado)
        _aviso(QStringLiteral("Enlace copiado. Quien lo tenga puede abrirlo."));
    else
        _aviso(QStringLiteral("No se pudo crear el enlace."));
}

QCoro::Task<> ArchivosPageState::_elegirArea(VexoItem item)
{
    QPointer<ArchivosPageState> vivo(this);
    std::optional<QString> elegido;
    std::exception_ptr fallo;
    try {
        const Areas areas = co_await Api::i().areas();
        if (!vivo)
            co_return;
        const QString actual = item.areaId.value_or(QString());
        // "Sin área" has an empty id and is preselected when the item has no area; each area row
        // is preselected when its id matches.
        QList<OpcionEleccion> opciones{{QString(), QStringLiteral("Sin área"), QString(), actual.isEmpty()}};
        for (const Area &a : areas.areas)
            opciones.append({a.id, a.nombre, QString(), a.id == actual});
        elegido = co_await interaccion().elegir(
            item.esCarpeta ? QStringLiteral("Área de la carpeta y su contenido") : QStringLiteral("Área del archivo"),
            QStringLiteral("El área clasifica. La IA solo lee las áreas que active un administrador."), opciones, false);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!vivo)
        co_return;
    if (fallo) {
        _manejar(fallo);
        if (vivo)
            _aviso(mensajeDe(fallo, QStringLiteral("No se pudieron cargar las áreas.")), true);
        co_return;
    }
    if (!elegido)
        co_return;
    // The empty key maps to nullopt, which removes the area, and the notice text follows that
    // choice.
    const std::optional<QString> area = elegido->isEmpty() ? std::nullopt : elegido;
    const QString ambito = _ambito;
    co_await _accion(Api::i().asignarArea(item, area, ambito),
                     area ? QStringLiteral("Área asignada") : QStringLiteral("Área quitada"));
}

QCoro::Task<> ArchivosPageState::_reportar(VexoItem item)
{
    QPointer<ArchivosPageState> vivo(this);
    const std::optional<QString> motivo = co_await interaccion().elegir(
        QStringLiteral("Reportar"),
        QStringLiteral("El equipo de vexo revisará «") + item.nombre + QStringLiteral("» en un máximo de 24 horas."),
        motivosReporte(), true);
    if (!vivo || !motivo)
        co_return;
    std::exception_ptr fallo;
    try {
        // Failures here give a notice only; nothing goes through _manejar and nothing reloads.
        co_await Api::i().reportarArchivo(item.id, *motivo);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!vivo)
        co_return;
    if (!fallo)
        _aviso(QStringLiteral("Gracias. Lo revisaremos."));
    else
        _aviso(mensajeDe(fallo, QStringLiteral("No se pudo enviar. Revise su conexión.")), true);
}

QCoro::Task<> ArchivosPageState::_bloquear(VexoItem item)
{
    QPointer<ArchivosPageState> vivo(this);
    const bool si = co_await interaccion().confirmar(
        QStringLiteral("¿Bloquear a quien lo compartió?"),
        QStringLiteral("Se quitará todo lo que le compartió y no podrá enviarle nada más. Puede deshacerlo en Perfil."),
        QStringLiteral("Bloquear"));
    if (!vivo || !si)
        co_return;
    std::exception_ptr fallo;
    try {
        co_await Api::i().bloquear(item.id);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!vivo)
        co_return;
    // On failure the path is kept; only a successful block sends the page back to the root.
    if (fallo) {
        _aviso(mensajeDe(fallo, QStringLiteral("No se pudo bloquear. Revise su conexión.")), true);
        co_return;
    }
    _aviso(QStringLiteral("Persona bloqueada."));
    // The blocked person's shares are gone: back to the scope root.
    _camino.clear();
    Q_EMIT cambio();
    co_await _cargar();
}

QCoro::Task<> ArchivosPageState::_renombrar(VexoItem item)
{
    QPointer<ArchivosPageState> vivo(this);
    const std::optional<QString> nombre = co_await _pedirTexto(QStringLiteral("Renombrar"), QStringLiteral("Guardar"),
                                                              item.nombre);
    // Nothing is sent when the reply is cancelled, empty after trimming, or equal to the current
    // name.
    if (!vivo || !nombre || nombre->isEmpty() || *nombre == item.nombre)
        co_return;
    // The scope is read after the dialog closes and before the request starts.
    const QString ambito = _ambito;
    const QString nuevo = *nombre;
    co_await _accion(Api::i().renombrar(item.id, nuevo, ambito), QStringLiteral("Renombrado a «") + nuevo + QStringLiteral("»"));
}

QCoro::Task<> ArchivosPageState::_eliminar(VexoItem item)
{
    QPointer<ArchivosPageState> vivo(this);
    // Folders and files get different warnings; the folder text states that it must be empty.
    const QString texto = item.esCarpeta
        ? QStringLiteral("¿Eliminar la carpeta «") + item.nombre + QStringLiteral("»? Debe estar vacía.")
        : QStringLiteral("¿Eliminar «") + item.nombre + QStringLiteral("»? Esta acción no se puede deshacer.");
    const bool si = co_await interaccion().confirmar(QStringLiteral("¿Eliminar?"), texto, QStringLiteral("Eliminar"), true);
    if (!vivo || !si)
        co_return;
    const QString ambito = _ambito;
    co_await _accion(Api::i().eliminar(item.id, ambito), QStringLiteral("«") + item.nombre + QStringLiteral("» eliminado"));
}

// ------------------------------------------------------------------ uploads and new folders

void ArchivosPageState::arrastreEntra()
{
    // Only the visual drag highlight; soltar clears it as well.
    _arrastrando = true;
    Q_EMIT cambio();
}

void ArchivosPageState::arrastreSale()
{
    _arrastrando = false;
    Q_EMIT cambio();
}

void ArchivosPageState::soltar(const QList<QUrl> &direcciones)
{
    _arrastrando = false;
    Q_EMIT cambio();
    // When writing is not allowed here, the drop ends with a notice and the paths are discarded.
    if (!puedeEscribir()) {
        _aviso(QStringLiteral("Para subir aquí, entre primero a una carpeta compartida."), true);
        return;
    }
    QStringList rutas;
    for (const QUrl &u : direcciones) {
        // Only local files can be dropped; a trailing separator would leave the name empty.
        const QString ruta = u.isLocalFile() ? QDir::cleanPath(u.toLocalFile()) : QString();
        if (!ruta.isEmpty())
            rutas.append(QDir::toNativeSeparators(ruta));
    }
    // An empty list reaches _subirRutas, which returns without a notice.
    lanzar(_subirRutas(rutas));
}

void ArchivosPageState::subir()
{
    lanzar(_subir());
}

void ArchivosPageState::nuevaCarpeta()
{
    lanzar(_nuevaCarpeta());
}

// The reason goes after the file name in the notice, as in "foto.png: error de conexión".
QString ArchivosPageState::razonSubida(std::exception_ptr fallo)
{
    try {
        std::rethrow_exception(fallo);
    } catch (const ApiError &e) {
        return e.mensaje;
    } catch (const FalloArchivo &e) {
        // A local file problem is not a connection problem: say what it is.
        if (e.detalle == QLatin1String("es una carpeta"))
            return QStringLiteral("es una carpeta; suba los archivos que contiene");
        return QStringLiteral("no se pudo leer el archivo");
    } catch (...) {
        return QStringLiteral("error de conexión");
    }
}

QCoro::Task<> ArchivosPageState::_lote(QStringList nombres, QStringList rutas, QList<ArchivoElegido> elegidos)
{
    QPointer<ArchivosPageState> vivo(this);
    // nombres drives the loop. When rutas is empty, elegidos supplies the file at the same index,
    // otherwise rutas does, so the lists must line up by index.
    const qsizetype n = nombres.size();
    qsizetype fallos = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!vivo)
            co_return; // the screen is gone: the batch stops here
        // Example: "Subiendo 2 de 5: foto.png". While set, _subiendo also makes _subirRutas ignore
        // new drops.
        _subiendo = QStringLiteral("Subiendo ") + QString::number(i + 1) + QStringLiteral(" de ") + QString::number(n)
            + QStringLiteral(": ") + nombres.at(i);
        Q_EMIT cambio();
        // Folder and scope are read as each file starts, so a folder opened
        // during the batch receives the remaining files.
        const std::optional<QString> carpeta = _carpetaId();
        const QString ambito = _ambito;
        std::exception_ptr fallo;
        try {
            if (rutas.isEmpty()) {
                const ArchivoElegido elegido = elegidos.at(i);
                co_await Api::i().subir(carpeta, elegido, ambito);
            } else {
                const QString ruta = rutas.at(i);
                const QString nombre = nombres.at(i);
                co_await Api::i().subirRuta(carpeta, ruta, nombre, ambito);
            }
        } catch (...) {
            fallo = std::current_exception();
        }
        // A failed file does not stop the batch; each failure is counted and gets its own notice.
        if (fallo) {
            ++fallos;
            if (vivo)
                _manejar(fallo);
            if (vivo)
                _aviso(nombres.at(i) + QStringLiteral(": ") + razonSubida(fallo), true);
        }
    }
    if (!vivo)
        co_return;
    _subiendo.reset();
    Q_EMIT cambio();
    // Five files with two failures give "3 archivo(s) subido(s)"; the folder reloads even when all
    // of them failed.
    if (fallos < n)
        _aviso(QString::number(n - fallos) + QStringLiteral(" archivo(s) subido(s)"));
    co_await _cargar();
}

QCoro::Task<> ArchivosPageState::_subirRutas(QStringList rutas)
{
    // An empty list, or a batch already running, ends here without a notice.
    if (rutas.isEmpty() || _subiendo)
        co_return;
    static const QRegularExpression separador(QStringLiteral("[\\\\/]"));
    QStringList nombres;
    for (const QString &ruta : rutas)
        nombres.append(ruta.split(separador).last());
    const QList<ArchivoElegido> ninguno;
    co_await _lote(nombres, rutas, ninguno);
}

QCoro::Task<> ArchivosPageState::_subir()
{
    QPointer<ArchivosPageState> vivo(this);
    const QList<ArchivoElegido> archivos = co_await interaccion().elegirArchivos(QStringLiteral("Seleccione archivos para subir"));
    // A cancelled picker returns an empty list and ends here.
    if (!vivo || archivos.isEmpty())
        co_return;
    QStringList nombres;
    for (const ArchivoElegido &a : archivos)
        nombres.append(a.nombre);
    const QStringList sinRutas;
    co_await _lote(nombres, sinRutas, archivos);
}

QCoro::Task<> ArchivosPageState::_nuevaCarpeta()
{
    QPointer<ArchivosPageState> vivo(this);
    const std::optional<QString> nombre = co_await _pedirTexto(QStringLiteral("Nueva carpeta"), QStringLiteral("Crear"));
    if (!vivo || !nombre || nombre->isEmpty())
        co_return;
    // Folder and scope are read before creation is awaited, so the folder is made where the dialog
    // was opened from.
    const std::optional<QString> carpeta = _carpetaId();
    const QString ambito = _ambito;
    const QString n = *nombre;
    co_await _accion(_crearCarpeta(carpeta, n, ambito), QStringLiteral("Carpeta «") + n + QStringLiteral("» creada"));
}

QCoro::Task<> ArchivosPageState::_crearCarpeta(std::optional<QString> carpeta, QString nombre, QString ambito)
{
    // Awaits crearCarpeta inside a plain QCoro::Task<> so that it fits what _accion takes.
    co_await Api::i().crearCarpeta(carpeta, nombre, ambito);
}
