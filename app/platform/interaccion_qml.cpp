/*
 * Turns each Interaccion request into a numbered Qt signal for the QML overlay and suspends the
 * calling coroutine until QML calls responder() with that number. _nuevoPedido records the number
 * as pending, responder stores the answer and emits respondido, and _esperar takes the stored
 * answer. Snack-bar messages wait in a queue. One single-shot timer alternates between the time a
 * message is shown and the pause while it hides, so only one is visible at a time. activar and
 * retirar install and remove this object as the global seam.
 */
#include "platform/interaccion_qml.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QUrl>
#include <qcoro/qcorosignal.h>

namespace {
InteraccionQml *gInteraccionQml = nullptr;

std::optional<QString> textoOpcional(const QVariant &v)
{
    // An invalid or null variant, which is what QML's null or undefined becomes, means dismissed.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

// A local path from what a QML dialog gives (a url or a text).
QString rutaLocal(const QVariant &v)
{
    // A file URL yields its local path. A scheme-less text such as "/home/a" is returned as given.
    // Any other scheme yields an empty string, which callers treat as nothing chosen.
    const QUrl u = v.metaType().id() == QMetaType::QUrl ? v.toUrl() : QUrl(v.toString());
    return u.isLocalFile() ? u.toLocalFile() : (u.scheme().isEmpty() ? v.toString() : QString());
}
}

int finSeleccionInicial(const QString &inicial)
{
    const qsizetype punto = inicial.lastIndexOf(QLatin1Char('.'));
    // Examples: "informe.pdf" gives 7, so "informe" is selected. ".bashrc" has its dot at 0 and
    // gives the whole length, 7. Text without a dot, including "", gives its full size.
    return punto <= 0 ? int(inicial.size()) : int(punto);
}

InteraccionQml::InteraccionQml(QObject *parent) : QObject(parent)
{
    _reloj.setSingleShot(true);
    // Each timeout ends one phase. While a message is visible, it hides it and starts the short
    // pause. Once the pause is over, it shows the next queued message.
    connect(&_reloj, &QTimer::timeout, this, [this] {
        if (_avisoVisible) {
            // Hidden; the next one follows after the exit animation.
            _avisoVisible = false;
            Q_EMIT avisoChanged();
            _reloj.start(kPausaEntreAvisosMs);
        } else {
            _siguienteAviso();
        }
    });
}

InteraccionQml::~InteraccionQml()
{
    if (gInteraccionQml == this)
        gInteraccionQml = nullptr;
}

InteraccionQml &InteraccionQml::i()
{
    // Created lazily with no parent on the first call and shared with QML through create().
    if (!gInteraccionQml)
        gInteraccionQml = new InteraccionQml(nullptr);
    return *gInteraccionQml;
}

InteraccionQml *InteraccionQml::create(QQmlEngine *, QJSEngine *)
{
    InteraccionQml *i = &InteraccionQml::i();
    // Keeps the QML engine from deleting the shared instance when the engine is torn down.
    QQmlEngine::setObjectOwnership(i, QQmlEngine::CppOwnership);
    return i;
}

void InteraccionQml::activar()
{
    instalarInteraccion(this);
}

void InteraccionQml::retirar()
{
    if (&interaccion() == this)
        instalarInteraccion(nullptr);
    // responder() removes entries from _pendientes, so the loop walks over a copy. Each waiting
    // coroutine resumes as if dismissed.
    const QSet<int> pendientes = _pendientes;
    for (int p : pendientes)
        responder(p, QVariant());
    _cola.clear();
}

void InteraccionQml::responder(int pedido, const QVariant &valor)
{
    // A second answer to the same number, or an unknown number, is ignored.
    if (!_pendientes.remove(pedido))
        return; // answered already, or never asked
    _respuestas.insert(pedido, valor);
    Q_EMIT respondido(pedido);
}

int InteraccionQml::_nuevoPedido()
{
    // Numbers start at 1 and only grow, so an answer can never match an older request.
    const int p = ++_ultimo;
    _pendientes.insert(p);
    return p;
}

QCoro::Task<QVariant> InteraccionQml::_esperar(int pedido)
{
    // QML may answer while the request signal is still being delivered, before
    // this waits: answers are kept until taken.
    while (!_respuestas.contains(pedido))
        co_await qCoro(this, &InteraccionQml::respondido);
    co_return _respuestas.take(pedido);
}

QCoro::Task<std::optional<QString>> InteraccionQml::pedirTexto(QString titulo, QString boton, QString inicial)
{
    const int p = _nuevoPedido();
    Q_EMIT pedirTextoPedido(p, titulo, boton, inicial, finSeleccionInicial(inicial));
    const std::optional<QString> texto = textoOpcional(co_await _esperar(p));
    if (!texto)
        co_return std::nullopt;
    co_return texto->trimmed();
}

QCoro::Task<std::optional<QString>> InteraccionQml::pedirTextoLimitado(QString titulo, QString boton, QString inicial,
                                                                       QString etiqueta, int maximo, bool contador)
{
    const int p = _nuevoPedido();
    Q_EMIT pedirTextoLimitadoPedido(p, titulo, boton, inicial, etiqueta, maximo, contador);
    const std::optional<QString> texto = textoOpcional(co_await _esperar(p));
    if (!texto)
        co_return std::nullopt;
    // The cut here does not depend on the sign of maximo; QString::left with a negative count
    // returns the whole text.
    co_return texto->left(maximo).trimmed();
}

QCoro::Task<> InteraccionQml::informar(QString titulo, QString texto, QString boton)
{
    const int p = _nuevoPedido();
    Q_EMIT informarPedido(p, titulo, texto, boton);
    co_await _esperar(p);
}

QCoro::Task<bool> InteraccionQml::confirmar(QString titulo, QString texto, QString boton, bool peligro)
{
    const int p = _nuevoPedido();
    Q_EMIT confirmarPedido(p, titulo, texto, boton, peligro);
    const QVariant r = co_await _esperar(p);
    // Only a genuine bool true confirms; null (dismissed) or any other type is false.
    co_return r.metaType().id() == QMetaType::Bool && r.toBool();
}

QCoro::Task<bool> InteraccionQml::confirmarConEnlace(QString titulo, QString texto, QString boton, QString botonNo,
                                                     QString enlace, QUrl direccion)
{
    const int p = _nuevoPedido();
    Q_EMIT confirmarConEnlacePedido(p, titulo, texto, boton, botonNo, enlace, direccion);
    const QVariant r = co_await _esperar(p);
    co_return r.metaType().id() == QMetaType::Bool && r.toBool();
}

QCoro::Task<std::optional<QString>> InteraccionQml::elegir(QString titulo, QString encabezado,
                                                           QList<OpcionEleccion> opciones, bool enHoja)
{
    QVariantList lista;
    for (const OpcionEleccion &o : opciones) {
        lista.append(QVariantMap{{QStringLiteral("clave"), o.clave},
                                 {QStringLiteral("texto"), o.texto},
                                 {QStringLiteral("icono"), o.icono},
                                 {QStringLiteral("marcada"), o.marcada},
                                 {QStringLiteral("peligro"), o.peligro}});
    }
    const int p = _nuevoPedido();
    Q_EMIT elegirPedido(p, titulo, encabezado, lista, enHoja);
    co_return textoOpcional(co_await _esperar(p));
}

QCoro::Task<QList<ArchivoElegido>> InteraccionQml::elegirArchivos(QString titulo)
{
    const int p = _nuevoPedido();
    Q_EMIT elegirArchivosPedido(p, titulo);
    const QVariant r = co_await _esperar(p);
    QList<ArchivoElegido> archivos;
    for (const QVariant &v : r.toList()) {
        const QString ruta = rutaLocal(v);
        if (!ruta.isEmpty())
            archivos.append({QFileInfo(ruta).fileName(), ruta, {}});
    }
    co_return archivos;
}

QCoro::Task<std::optional<QString>> InteraccionQml::elegirCarpeta(QString titulo, QString inicio)
{
    const int p = _nuevoPedido();
    // A folder not created yet (the default one before the first sync) opens
    // the dialog in the nearest parent that exists.
    QUrl carpeta;
    // Climbs from inicio toward the root, e.g. "/a/b/c" then "/a/b" then "/a", and stops at the
    // first existing folder. If none exists, or the path reaches its own parent, the URL stays
    // empty.
    for (QString ruta = QDir::cleanPath(inicio); !ruta.isEmpty();) {
        if (QFileInfo(ruta).isDir()) {
            carpeta = QUrl::fromLocalFile(ruta);
            break;
        }
        const QString arriba = QFileInfo(ruta).path();
        if (arriba == ruta)
            break;
        ruta = arriba;
    }
    Q_EMIT elegirCarpetaPedido(p, titulo, carpeta);
    const QVariant r = co_await _esperar(p);
    if (!r.isValid() || r.isNull())
        co_return std::nullopt;
    const QString ruta = rutaLocal(r);
    if (ruta.isEmpty())
        co_return std::nullopt;
    co_return ruta;
}

void InteraccionQml::aviso(QString texto, bool error)
{
    _cola.enqueue({std::move(texto), error});
    // Starts showing at once only when nothing is on screen and no pause is running; otherwise the
    // timer reaches this message in turn.
    if (!_avisoVisible && !_reloj.isActive())
        _siguienteAviso();
}

void InteraccionQml::cerrarAviso()
{
    // Does nothing when no message is visible, so a late close cannot cut short the pause that is
    // already running.
    if (!_avisoVisible)
        return;
    _avisoVisible = false;
    Q_EMIT avisoChanged();
    _reloj.start(kPausaEntreAvisosMs);
}

void InteraccionQml::_siguienteAviso()
{
    // With an empty queue, nothing is shown and the timer stays stopped until aviso() adds a
    // message.
    if (_cola.isEmpty())
        return;
    _aviso = _cola.dequeue();
    _avisoVisible = true;
    Q_EMIT avisoChanged();
    _reloj.start(kDuracionAvisoMs);
}
