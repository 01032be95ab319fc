/*
 * Builds and drives the sync engine around the pass: the constructor wires two timers to start
 * passes, preparar creates the root and loads the index, iniciar adds a watcher and the periodic
 * timer and runs a first pass, and detener tears these down. It also holds path rules for choosing
 * a root, a lazily built set of uploaded ids that _cambiaronIds drops, and a task count that lets
 * a discarded engine delete itself once nothing runs. Status text goes through _ponerSituacion,
 * which signals only on change.
 */
#include "sync/sincronizador.h"
#include "sync/recorrido.h"
#include "sync/rutas_relativas.h"
#include "sync/remoto.h"
#include "sync/vida.h"
#include "sync/vigilante.h"

#include "platform/tarea.h"
#include "service/fallos.h"

#include <QDir>
#include <QRegularExpression>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <chrono>

qint64 AjustesSync::ahoraUs() const
{
    // A clock in the settings takes precedence; otherwise wall-clock microseconds since the epoch.
    if (relojUs)
        return relojUs();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

AjustesSync &AjustesSync::porDefecto()
{
    static AjustesSync a;
    return a;
}

Sincronizador::Sincronizador(QString raiz, QObject *parent)
    : Sincronizador(std::move(raiz), std::make_shared<ApiRemoto>(), AjustesSync::porDefecto(), parent)
{
}

Sincronizador::Sincronizador(QString raiz, std::shared_ptr<RemotoSync> remoto, AjustesSync ajustes, QObject *parent)
    : QObject(parent), _raiz(std::move(raiz)), _remoto(std::move(remoto)), _ajustes(std::move(ajustes))
{
    // Trailing separators go, keeping at least one character, so "/" stays "/".
    _raiz = rutas::sinSeparadorFinal(_raiz);
    _espera.setSingleShot(true);
    // Both timers start a pass; sincronizar itself turns a pass that arrives mid-run into one
    // follow-up.
    connect(&_espera, &QTimer::timeout, this, [this] { lanzar(sincronizar()); });
    connect(&_periodico, &QTimer::timeout, this, [this] { lanzar(sincronizar()); });
}

Sincronizador::~Sincronizador() = default;

bool Sincronizador::disponible()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS) || defined(Q_OS_LINUX)
    return true;
#else
    return false;
#endif
}

QString Sincronizador::porDefecto()
{
    QString base;
    if (qEnvironmentVariableIsSet("HOME"))
        base = qEnvironmentVariable("HOME");
    else if (qEnvironmentVariableIsSet("USERPROFILE"))
        base = qEnvironmentVariable("USERPROFILE");
    else
        base = QStringLiteral(".");
    const QChar separador = QDir::separator();
    // With HOME "/home/ana" this gives "/home/ana/Vexo".
    if (!base.endsWith(separador))
        base += separador;
    return base + QStringLiteral("Vexo");
}

bool Sincronizador::rutaProhibida(const QString &ruta)
{
    // Both separators, as written in Windows paths: refusing is the safe side.
    auto sinSeparadorFinal = [](QString r, qsizetype minimo) {
        while (r.size() > minimo && (r.endsWith(QLatin1Char('/')) || r.endsWith(QLatin1Char('\\'))))
            r.chop(1);
        return r;
    };
    std::optional<QString> casa;
    if (qEnvironmentVariableIsSet("HOME"))
        casa = qEnvironmentVariable("HOME");
    else if (qEnvironmentVariableIsSet("USERPROFILE"))
        casa = qEnvironmentVariable("USERPROFILE");
    if (casa)
        casa = sinSeparadorFinal(*casa, 1); // "/home/ana/" names the same folder as "/home/ana"

    // With a minimum of 0, "/" shrinks to "" and "C:\" to "C:", so the empty test and the drive
    // pattern catch them.
    const QString r = sinSeparadorFinal(ruta, 0);
    // When neither variable is set casa is empty and never equals r.
    if (r.isEmpty() || r == casa || r == QLatin1String("/"))
        return true;
    static const QRegularExpression unidad(QStringLiteral("^[A-Za-z]:$"));
    if (unidad.match(r).hasMatch())
        return true;
    static const QStringList sistema = {
        QStringLiteral("/Users"), QStringLiteral("/System"), QStringLiteral("/Applications"), QStringLiteral("/Library"),
        QStringLiteral("C:\\Windows"), QStringLiteral("C:\\Users"),
        // Linux system folders
        QStringLiteral("/home"), QStringLiteral("/root"), QStringLiteral("/etc"), QStringLiteral("/usr"),
        QStringLiteral("/var"), QStringLiteral("/opt"), QStringLiteral("/boot"), QStringLiteral("/srv"),
        QStringLiteral("/mnt"), QStringLiteral("/media"), QStringLiteral("/tmp"),
    };
    // An exact, case-sensitive match: "/home" is refused, "/home/ana/Documentos" is not.
    return sistema.contains(r);
}

QString Sincronizador::avisoRutaProhibida()
{
    return QStringLiteral("Por seguridad, elija una carpeta concreta (no su carpeta personal completa ni una del sistema).");
}

namespace {
// Lets the event loop run between batches of file-system work.
QCoro::Task<> ceder()
{
    QTimer t;
    t.setSingleShot(true);
    t.start(0);
    co_await t;
}
}

QCoro::AsyncGenerator<ArchivoVisto> Sincronizador::recorrer(QString carpeta)
{
    Recorrido recorrido(carpeta);
    ArchivoVisto a;
    int lote = 0;
    while (recorrido.siguiente(a)) {
        co_yield a;
        // The loop gives way to the event loop once every 2000 files handed out.
        if (++lote == 2000) {
            lote = 0;
            co_await ceder();
        }
    }
}

bool Sincronizador::ignorado(const QString &nombre)
{
    return ::ignorado(nombre);
}

bool Sincronizador::regenerable(const QString &carpeta)
{
    return ::regenerable(carpeta);
}

QCoro::Task<Sincronizador::Medida> Sincronizador::medir(QString ruta)
{
    Medida m;
    auto archivos = recorrer(ruta);
    // The walk stops listing as soon as 20000 files are counted.
    for (auto it = co_await archivos.begin(); it != archivos.end() && m.archivos < 20000; co_await ++it) {
        ++m.archivos;
        m.bytes += (*it).tam;
    }
    co_return m;
}

QString Sincronizador::_dirDe(const QString &relativa)
{
    return rutas::carpetaDe(relativa);
}

QSet<QString> Sincronizador::idsSubidos() const
{
    // Built from the index on the first query after a reset and reused until _cambiaronIds drops
    // it.
    if (!_ids) {
        const QStringList lista = _indiceMem.archivos.ids();
        _ids = QSet<QString>(lista.begin(), lista.end());
    }
    return *_ids;
}

bool Sincronizador::subido(const QString &id) const
{
    if (!_ids)
        idsSubidos();
    return _ids->contains(id);
}

void Sincronizador::_cambiaronIds()
{
    // Dropping the cache makes the next query rebuild it from the current index.
    _ids.reset();
    _indiceCambiado = true;
    Q_EMIT idsSubidosChanged();
}

QString Sincronizador::_motivo(std::exception_ptr fallo)
{
    // Rethrowing sorts the failure by type; the first matching handler, in this order, gives the
    // text.
    try {
        std::rethrow_exception(fallo);
    } catch (const ApiError &f) {
        return f.mensaje;
    } catch (const Fallo &f) {
        return f.detalle;
    } catch (const std::exception &f) {
        return QString::fromUtf8(f.what());
    } catch (...) {
        return QStringLiteral("fallo desconocido");
    }
}

void Sincronizador::_ponerSituacion(const QString &texto)
{
    // Equal text sends no signal.
    if (texto == _situacion)
        return;
    _situacion = texto;
    Q_EMIT situacionChanged();
}

const Vigilante *Sincronizador::vigilante() const
{
    return _vigilancia.data();
}

bool Sincronizador::vigilando() const
{
    return _vigilancia && _vigilancia->activo();
}

void Sincronizador::_programar(std::chrono::milliseconds en)
{
    // Restarting the single-shot timer pushes its timeout back, so a burst of watcher changes
    // leads to one pass after the wait.
    _espera.start(en);
}

void Sincronizador::_terminarTarea()
{
    // After descartar, deletion waits until the last running task ends.
    if (--_tareas == 0 && _descartado)
        deleteLater();
}

void Sincronizador::descartar()
{
    _descartado = true;
    if (_tareas == 0)
        deleteLater();
}

QCoro::Task<> Sincronizador::preparar()
{
    Vida vida(this);
    if (!QDir().mkpath(_raiz))
        throw FalloArchivo(QStringLiteral("No se pudo crear la carpeta ") + _raiz);
    co_await _cargarIndice();
    // Set only once the index has loaded; until then sincronizar does nothing.
    _listo = true;
}

QCoro::Task<> Sincronizador::iniciar()
{
    Vida vida(this);
    // Cleared first, so a detener during preparar shows up in the test below.
    _detenido = false;
    try {
        if (!_listo)
            co_await preparar();
    } catch (...) {
        // The engine stays stopped, saying why, until it is switched off and on.
        _ponerSituacion(QStringLiteral("Error: ") + _motivo(std::current_exception()));
        co_return;
    }
    if (_detenido)
        co_return;

    auto *v = new Vigilante(_raiz, this);
    v->limite = _ajustes.limiteVigilancias;
    if (v->iniciar()) {
        _vigilancia = v;
        // Each change restarts the short wait, not a pass at once.
        connect(v, &Vigilante::cambio, this, [this] { _programar(_ajustes.espera); });
    } else {
        delete v; // no watcher: the timers and the on-demand passes remain
    }
    _periodico.start(_ajustes.periodo);
    co_await sincronizar();
}

QCoro::Task<> Sincronizador::detener()
{
    // Set before the teardown so that running passes and workers see it and stop taking files.
    _detenido = true;
    if (_vigilancia) {
        _vigilancia->detener();
        delete _vigilancia.data();
    }
    _espera.stop();
    _periodico.stop();
    _ponerSituacion(QStringLiteral("Detenido"));
    co_return;
}
