/*
 * Drives the viewer page. traer starts _mostrar, which bumps an attempt counter, asks Api for the
 * viewing address and fetches it through the service's network access. The body then becomes text
 * or an image. Every change of fase, mensaje, texto or imagen is announced through the single
 * cambio signal: once when loading starts and once when it settles.
 */
#include "files/visor_page.h"
#include "files/abridor.h"
#include "platform/tarea.h"
#include "service/api.h"

#include <QFontDatabase>
#include <QPointer>
#include <QQuickTextDocument>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {
const QString kNoCargo = QStringLiteral("No fue posible cargar el archivo.");
}

VisorPageState::VisorPageState(VexoItem archivo, QString ambito, std::function<void()> alDescargar, QObject *parent)
    : QObject(parent), _archivo(std::move(archivo)), _ambito(std::move(ambito)), _alDescargar(std::move(alDescargar))
{
}

QString VisorPageState::fuente()
{
    // Resolved once, on the first call, from the fonts installed at that moment.
    static const QString familia = QFontDatabase::families().contains(QLatin1String("Menlo"))
        ? QStringLiteral("Menlo")
        : QStringLiteral("monospace");
    return familia;
}

void VisorPageState::traer()
{
    lanzar(_mostrar());
}

void VisorPageState::descargar()
{
    if (_alDescargar)
        _alDescargar();
}

void VisorPageState::adoptar(QObject *pagina)
{
    // With the page as its QObject parent, the state is deleted together with the page.
    setParent(pagina);
}

void VisorPageState::interlineado(QQuickTextDocument *documento)
{
    if (!documento || !documento->textDocument())
        return;
    QTextCursor cursor(documento->textDocument());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat formato;
    // A proportional height of 150 percent gives 1.5 line spacing. Merging it over a
    // whole-document selection applies it to every block.
    formato.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(formato);
}

QCoro::Task<QByteArray> VisorPageState::_traer()
{
    const QUrl direccion = co_await Api::i().urlDescarga(_archivo.id, _ambito, true);
    // Only a web address is fetched: a viewing address naming a local file or
    // another scheme is not the service's content.
    if (!esDireccionWeb(direccion))
        throw ApiError(kNoCargo);

    QNetworkRequest pedido(direccion);
    // Redirects are followed, except those that would go from HTTPS down to HTTP.
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Received as every reply of the service is: a body cut short by a broken
    // connection is a connection failure, never the file.
    const Respuesta r = co_await Api::i()._recibir(Api::i().red().get(pedido), {});
    if (r.estado != 200)
        throw ApiError(kNoCargo);
    co_return r.cuerpo;
}

QCoro::Task<> VisorPageState::_mostrar()
{
    QPointer<VisorPageState> vivo(this);
    // Example: a retry while the first fetch is pending raises _intento from 1 to 2. When the
    // first fetch ends, its 1 no longer matches and its result is dropped.
    const int intento = ++_intento;
    _fase = QStringLiteral("cargando");
    _mensaje.clear();
    Q_EMIT cambio();

    QByteArray bytes;
    std::optional<QString> fallo;
    try {
        bytes = co_await _traer();
    } catch (const ApiError &e) {
        fallo = e.mensaje;
    } catch (...) {
        fallo = QStringLiteral("No fue posible cargar el archivo. Revise su conexión.");
    }
    // The object may have been deleted during the await, so members are only touched after this
    // check.
    if (!vivo || intento != _intento)
        co_return;

    if (fallo) {
        _fase = QStringLiteral("fallo");
        _mensaje = *fallo;
    } else if (_archivo.vista == QLatin1String("texto")) {
        // Invalid UTF-8 sequences become replacement characters.
        _texto = QString::fromUtf8(bytes);
        _fase = QStringLiteral("texto");
    } else {
        // A failed decode leaves a null image, which becomes "ilegible" rather than "fallo", since
        // fetching again would return the same bytes.
        _imagen = QImage::fromData(bytes);
        if (_imagen.isNull()) {
            _fase = QStringLiteral("ilegible");
            _mensaje = QStringLiteral("Este archivo no se puede ver aquí. Descárguelo para abrirlo.");
        } else {
            _fase = QStringLiteral("imagen");
        }
    }
    Q_EMIT cambio();
}
