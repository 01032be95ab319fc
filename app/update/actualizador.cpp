/*
 * Finds, downloads and installs program updates. iniciar schedules revisar twenty seconds after
 * start and every six hours, and aplicarSiPuede every ten minutes. revisar fetches the manifest
 * and its signature without following redirects, lets Novedad::leer judge them, then streams the
 * installer into a new temporary folder; it publishes the update only once the size and SHA-256
 * match. aplicarSiPuede installs only when the sync is neither uploading nor checking, the window
 * is hidden, and this build has not been tried before. aplicar checks the installer again, starts
 * it silently, stops the sync and ends the program; if the installer is gone or altered, it
 * withdraws the update.
 */
#include "update/actualizador.h"

#include "platform/fin_programa.h"
#include "platform/gestor_ventana.h"
#include "platform/tarea.h"
#include "service/api.h"
#include "service/fallos.h"
#include "sync/sincronizador.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

using namespace std::chrono_literals;

namespace {
Actualizador *gAct = nullptr;

// Holds the build last started automatically, so aplicarSiPuede does not start the same build
// again on later ticks.
const QString kPrefIntento = QStringLiteral("act_intento");

// Reading pieces of at most this size, with the reply buffering no more than
// kBufferRed: the installer never sits whole in memory.
constexpr qint64 kPedazo = 256 * 1024;
constexpr qint64 kBufferRed = 1024 * 1024;

struct BorrarLuego {
    // The reply is deleted through the event loop rather than at once.
    void operator()(QObject *o) const { o->deleteLater(); }
};

int estadoHttp(QNetworkReply *r)
{
    // This is 0 when no HTTP status arrived, for example when the connection failed; descargar
    // treats that as a connection failure.
    return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Update files are taken only from the address asked for: a redirect is a
// status other than 200.
QNetworkRequest pedidoSinRedireccion(const QString &direccion)
{
    QNetworkRequest pedido{QUrl(direccion)};
    // With manual policy, Qt returns the 3xx response itself, and the checks for 200 reject it.
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return pedido;
}
}

Actualizador::Actualizador(QObject *parent)
    : Actualizador(AjustesActualizacion::delPrograma(), disponible(), parent)
{
}

Actualizador::Actualizador(AjustesActualizacion ajustes, bool disponible, QObject *parent)
    : QObject(parent), _ajustes(std::move(ajustes)), _disponible(disponible)
{
    terminar = [](int codigo) { terminarPrograma(codigo); };
    situacionSync = [] {
        Sincronizador *s = sincronizadorActivo();
        return s ? s->situacion() : QString();
    };
    ventanaVisible = [] { return GestorVentana::i().esVisible(); };
}

Actualizador &Actualizador::i()
{
    if (!gAct)
        gAct = new Actualizador(nullptr);
    return *gAct;
}

Actualizador *Actualizador::create(QQmlEngine *, QJSEngine *)
{
    Actualizador *a = &i();
    QQmlEngine::setObjectOwnership(a, QQmlEngine::CppOwnership);
    return a;
}

void Actualizador::publicar(std::optional<Novedad> n)
{
    _novedad = std::move(n);
    Q_EMIT novedadChanged();
}

void Actualizador::iniciar()
{
    // Without updates available, neither the first check nor the timers start. The single shot is
    // scheduled on every call, but the timers are created only once.
    if (!_disponible)
        return;
    QTimer::singleShot(20s, this, [this] { lanzar(revisar()); });
    if (!_temporizadorRevision) {
        _temporizadorRevision = new QTimer(this);
        _temporizadorRevision->setInterval(6h);
        connect(_temporizadorRevision, &QTimer::timeout, this, [this] { lanzar(revisar()); });
        _temporizadorRevision->start();
    }
    if (!_temporizadorAplicacion) {
        _temporizadorAplicacion = new QTimer(this);
        _temporizadorAplicacion->setInterval(10min);
        connect(_temporizadorAplicacion, &QTimer::timeout, this, [this] { lanzar(aplicarSiPuede()); });
        _temporizadorAplicacion->start();
    }
}

QCoro::Task<std::optional<QByteArray>> Actualizador::_traer(QString direccion)
{
    std::unique_ptr<QNetworkReply, BorrarLuego> r(_red.get(pedidoSinRedireccion(direccion)));
    // waitForFinished returns false on timeout. The reply is then aborted and the fetch counts as
    // failed.
    if (!co_await qCoro(r.get()).waitForFinished(limiteManifiesto)) {
        r->abort();
        co_return std::nullopt;
    }
    if (r->error() != QNetworkReply::NoError || estadoHttp(r.get()) != 200)
        co_return std::nullopt;
    co_return r->readAll();
}

QCoro::Task<std::optional<Novedad>> Actualizador::_traerManifiesto()
{
    // One "t" for both files, so no cache answers either of them.
    const QString t = QStringLiteral("?t=") + QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString carpeta = _ajustes.carpetaDescargas();
    const auto manifiesto = co_await _traer(carpeta + QStringLiteral("version.json") + t);
    if (!manifiesto)
        co_return std::nullopt;
    // The signature is fetched only after the manifest arrived; either one failing means no
    // update.
    const auto firma = co_await _traer(carpeta + QStringLiteral("version.json.sig") + t);
    if (!firma)
        co_return std::nullopt;
    co_return Novedad::leer(*manifiesto, QString::fromUtf8(*firma), _ajustes);
}

QCoro::Task<> Actualizador::revisar()
{
    // One check at a time, and none while an update is published: a new one is looked for only
    // after the current one is withdrawn.
    if (!_disponible || _revisando || _novedad)
        co_return;
    _revisando = true;
    QString carpeta;
    bool anunciada = false;
    try {
        const std::optional<Novedad> n = co_await _traerManifiesto();
        if (n) {
            QTemporaryDir temporal(QDir::tempPath() + QStringLiteral("/vexo_actXXXXXX"));
            // The folder outlives this scope because it holds the installer until it runs. On
            // failure it is removed by hand.
            temporal.setAutoRemove(false);
            if (!temporal.isValid())
                throw FalloArchivo(QStringLiteral("No se pudo crear la carpeta temporal."));
            carpeta = temporal.path();
            const QString ruta = carpeta + QStringLiteral("/Vexo-") + QString::number(n->compilacion) + QStringLiteral(".exe");
            // nullopt here means the download was refused or did not match; failures that throw go
            // to the catch below.
            const std::optional<QString> archivo = co_await descargar(*n, ruta, esperaPedazo);
            if (!archivo) {
                // A rejected download leaves no folder behind.
                QDir(carpeta).removeRecursively();
            } else {
                _instalador = *archivo;
                anunciada = true;
                publicar(*n);
                // Tries at once, since the window may already be hidden.
                co_await aplicarSiPuede();
            }
        }
    } catch (...) {
        // A check that failed before announcing anything leaves nothing behind.
        if (!anunciada && !carpeta.isEmpty())
            QDir(carpeta).removeRecursively();
    }
    // Also reached after the catch, so a failed check never blocks later ones.
    _revisando = false;
}

QCoro::Task<std::optional<QString>> Actualizador::descargar(Novedad novedad, QString archivo,
                                                            std::chrono::milliseconds esperaPedazo)
{
    // The build is added as a query: "…/Vexo.exe?x=1" with build 42 becomes "…/Vexo.exe?x=1&c=42",
    // and a URL without "?" gets "?c=42".
    const QString direccion = novedad.url + (novedad.url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'))
        + QStringLiteral("c=") + QString::number(novedad.compilacion);

    // This download's own client, closed when it ends whatever the outcome; no
    // authorization is sent.
    QNetworkAccessManager red;
    // Declared after red, so the reply is destroyed before its manager when the scope ends.
    std::unique_ptr<QNetworkReply> r(red.get(pedidoSinRedireccion(direccion)));
    r->setReadBufferSize(kBufferRed);

    // Each piece goes to disk as it arrives. The file is opened only once the
    // status is known to be 200, and the reply is abandoned at the first piece
    // that passes `tam` or when no piece comes within `esperaPedazo`.
    QFile destino(archivo);
    bool abierto = false, excedido = false, detenida = false;
    std::optional<QString> falloArchivo;
    qint64 recibidos = 0;
    QTimer inactividad;
    inactividad.setSingleShot(true);
    inactividad.setInterval(esperaPedazo);
    // Every readyRead restarts this timer. If it fires, the reply is aborted and detenida marks
    // the download as stalled, not refused.
    QObject::connect(&inactividad, &QTimer::timeout, r.get(), [&] {
        detenida = true;
        r->abort();
    });
    const auto abrir = [&] {
        abierto = true;
        if (!destino.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            falloArchivo = destino.errorString();
            r->abort();
        }
    };
    QObject::connect(r.get(), &QIODevice::readyRead, &inactividad, [&] {
        inactividad.start();
        // Once aborted, any later readyRead is ignored.
        if (falloArchivo || excedido)
            return;
        if (!abierto) {
            // A body with a status other than 200, such as an error page or a redirect, is drained
            // and never touches the file.
            if (estadoHttp(r.get()) != 200) {
                r->readAll(); // nothing of it is kept
                return;
            }
            abrir();
            if (falloArchivo)
                return;
        }
        while (r->bytesAvailable() > 0) {
            const QByteArray pedazo = r->read(kPedazo);
            recibidos += pedazo.size();
            // tam is the announced size. With tam 1000 and pieces of 600, the second piece brings
            // the total to 1200, so the reply is aborted before that piece is written; the file
            // never holds more than tam bytes.
            if (recibidos > novedad.tam) {
                excedido = true;
                r->abort();
                return;
            }
            if (destino.write(pedazo) != pedazo.size()) {
                falloArchivo = destino.errorString();
                r->abort();
                return;
            }
        }
    });
    inactividad.start();
    co_await qCoro(r.get()).waitForFinished();
    inactividad.stop();

    // The checks run in this order: a stall, a file error, no HTTP status, then a refusal without
    // exception (not 200, or too big), then any other network error.
    if (detenida)
        throw FalloConexion(QStringLiteral("La descarga se detuvo."));
    if (falloArchivo)
        throw FalloArchivo(*falloArchivo);
    const int estado = estadoHttp(r.get());
    if (estado == 0)
        throw FalloConexion(r->errorString());
    if (estado != 200 || excedido)
        co_return std::nullopt;
    if (r->error() != QNetworkReply::NoError)
        throw FalloConexion(r->errorString());
    // A 200 with an empty body may never fire readyRead, so the file is created here; _integro
    // then compares its zero size with tam.
    if (!abierto)
        abrir(); // an empty body
    // falloArchivo can be set by the abrir just above.
    if (falloArchivo || !destino.flush())
        throw FalloArchivo(falloArchivo.value_or(destino.errorString()));
    destino.close();

    if (!co_await _integro(novedad, archivo))
        co_return std::nullopt;
    co_return archivo;
}

QCoro::Task<bool> Actualizador::_integro(Novedad novedad, QString archivo)
{
    // The size is checked first, which is cheap, before the file is hashed.
    if (QFileInfo(archivo).size() != novedad.tam)
        co_return false;
    // Hashed away from the event loop, read as a stream.
    const QByteArray hex = co_await QtConcurrent::run([archivo] {
        QFile f(archivo);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // An unreadable file gives an empty digest, which counts as not intact.
        if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
            return QByteArray();
        return hash.result().toHex();
    });
    // toHex gives lowercase, and the manifest's hash is lowercased too, so either case matches.
    co_return !hex.isEmpty() && QString::fromLatin1(hex) == novedad.sha256.toLower();
}

QCoro::Task<> Actualizador::aplicarSiPuede()
{
    if (!_disponible || !_novedad)
        co_return;
    const QString situacion = situacionSync();
    // These status prefixes mean a pass is running. Any other status, or an empty one while the
    // sync is off, lets the install go ahead.
    if (situacion.startsWith(QStringLiteral("Subiendo")) || situacion.startsWith(QStringLiteral("Revisando")))
        co_return;
    if (ventanaVisible())
        co_return;
    const QString compilacion = QString::number(_novedad->compilacion);
    // The build is recorded before installing, so each build is started automatically at most
    // once. aplicar(false), used by the tray and aplicar(), skips this check.
    if (co_await Api::i().leerPref(kPrefIntento) == compilacion)
        co_return;
    co_await Api::i().guardarPref(kPrefIntento, compilacion);
    co_await aplicar(true);
}

QCoro::Task<> Actualizador::aplicar(bool oculta)
{
    if (!_disponible || !_novedad || !_instalador || _aplicando)
        co_return;
    // One installation at a time: the band, the tray and the close handler may
    // all ask while the installer is being checked.
    _aplicando = true;
    // Fin's destructor clears _aplicando on every way out, including after the installer starts
    // and when _integro throws.
    struct Fin {
        bool &b;
        ~Fin() { b = false; }
    } fin{_aplicando};

    const Novedad n = *_novedad;
    const QString archivo = *_instalador;
    // The installer has sat on disk since the download, so it is checked again just before it
    // runs.
    if (QFileInfo::exists(archivo) && co_await _integro(n, archivo)) {
        // The last argument is 2 for an automatic install with the window hidden, and 1 when the
        // person asked.
        arrancar(archivo, {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
                           QStringLiteral("/actualizar=") + (oculta ? QStringLiteral("2") : QStringLiteral("1"))});
        // The sync is stopped after the installer starts, letting files in flight finish before
        // the program ends.
        if (QPointer<Sincronizador> s = sincronizadorActivo())
            co_await s->detener();
        terminar(0);
        co_return;
    }
    // Gone or altered since the download: withdrawn until the next check.
    publicar(std::nullopt);
}

void Actualizador::aplicar()
{
    // Announces the request through aplicarPedido, then starts a visible installation without
    // waiting for it.
    Q_EMIT aplicarPedido();
    lanzar(aplicar(false));
}
