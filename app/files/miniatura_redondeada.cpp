#include "files/miniatura_redondeada.h"

#include <QBuffer>
#include <QCache>
#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// Decoded thumbnails by address, weighed in kilobytes: scrolling back to a
// card shows its picture again without fetching it. Each keeps the size it
// was decoded to cover, so a larger box (a grid card after a list row) does
// not show a picture decoded for a smaller one.
struct Hecha {
    QImage imagen;
    QSize cubrir;
};

QCache<QUrl, Hecha> &hechas()
{
    static QCache<QUrl, Hecha> cache(32 * 1024);
    return cache;
}

// Sharp enough for a box that needs `cubrir`: it covers it, or it is the whole
// picture (smaller than what it was decoded to cover), which is all there is.
bool sirve(const Hecha &h, QSize cubrir)
{
    const auto cubre = [](QSize imagen, QSize caja) {
        return imagen.width() >= caja.width() && imagen.height() >= caja.height();
    };
    return cubre(h.imagen.size(), cubrir) || !cubre(h.imagen.size(), h.cubrir);
}

} // namespace

QImage decodificarMiniatura(const QByteArray &datos, QSize cubrir)
{
    QBuffer buffer;
    buffer.setData(datos);
    buffer.open(QIODevice::ReadOnly);
    QImageReader lector(&buffer);
    const QSize entero = lector.size();
    if (entero.isValid() && !cubrir.isEmpty() && (entero.width() > cubrir.width() && entero.height() > cubrir.height()))
        lector.setScaledSize(entero.scaled(cubrir, Qt::KeepAspectRatioByExpanding));
    return lector.read();
}

QImage imagenRedondeada(const QImage &original, QSize tamano, qreal radio)
{
    QImage imagen(tamano.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    imagen.fill(Qt::transparent);
    if (original.isNull() || tamano.isEmpty())
        return imagen;
    // Scaled to cover the box, the middle kept.
    const QImage cubierta =
        original.scaled(tamano, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QImage centro = cubierta.copy((cubierta.width() - tamano.width()) / 2,
                                        (cubierta.height() - tamano.height()) / 2, tamano.width(), tamano.height());
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QBrush(centro));
    const qreal r = std::min(radio, std::min(tamano.width(), tamano.height()) / 2.0);
    p.drawRoundedRect(QRectF(0, 0, tamano.width(), tamano.height()), r, r);
    return imagen;
}

MiniaturaRedondeada::MiniaturaRedondeada(QQuickItem *parent) : ItemDeImagen(parent) {}

MiniaturaRedondeada::~MiniaturaRedondeada()
{
    _soltarPedido();
}

void MiniaturaRedondeada::setFuente(const QUrl &v)
{
    if (v == _fuente)
        return;
    _fuente = v;
    Q_EMIT fuenteChanged();
    if (isComponentComplete())
        _cargar();
}

void MiniaturaRedondeada::setRadio(qreal v)
{
    if (qFuzzyCompare(v, _radio))
        return;
    _radio = v;
    update();
    Q_EMIT radioChanged();
}

void MiniaturaRedondeada::componentComplete()
{
    QQuickItem::componentComplete();
    _cargar();
}

// Drops the fetch or decoding of the previous address; a decoding under way
// finishes on its worker and is thrown away.
void MiniaturaRedondeada::_soltarPedido()
{
    if (_pedido) {
        _pedido->disconnect(this);
        _pedido->abort();
        _pedido->deleteLater();
    }
    _pedido = nullptr;
    if (_decodificacion) {
        _decodificacion->disconnect(this);
        _decodificacion->deleteLater();
    }
    _decodificacion = nullptr;
}

void MiniaturaRedondeada::_mostrar(const QImage &imagen, QSize cubria)
{
    const bool antes = lista();
    _original = imagen;
    _cubria = cubria;
    update();
    if (antes != lista())
        Q_EMIT listaChanged();
}

void MiniaturaRedondeada::_cargar(bool afinar)
{
    _soltarPedido();
    // A sharper copy of the same picture replaces the one shown when it is ready.
    if (!afinar)
        _mostrar(QImage(), {});
    if (_fuente.isEmpty())
        return;
    // Before its box is laid out any decoded copy will do; the box's size,
    // once known, asks for a sharper one if needed.
    if (const Hecha *hecha = hechas().object(_fuente); hecha && (_cubrir().isEmpty() || sirve(*hecha, _cubrir()))) {
        _mostrar(hecha->imagen, hecha->cubrir);
        return;
    }
    if (_fuente.isLocalFile()) {
        QFile archivo(_fuente.toLocalFile());
        if (archivo.open(QIODevice::ReadOnly))
            _decodificar(archivo.readAll());
        return;
    }
    QQmlEngine *motor = qmlEngine(this);
    QNetworkAccessManager *red = motor ? motor->networkAccessManager() : nullptr;
    if (!red)
        return;
    _pedido = red->get(QNetworkRequest(_fuente));
    connect(_pedido, &QNetworkReply::finished, this, [this] {
        QNetworkReply *r = _pedido;
        _pedido = nullptr;
        if (!r)
            return;
        r->deleteLater();
        // A failed fetch leaves the type box in its place.
        if (r->error() == QNetworkReply::NoError)
            _decodificar(r->readAll());
    });
}

// The pixels the picture must cover: twice the box, for sharp pictures on
// dense screens; empty while the box is not laid out.
QSize MiniaturaRedondeada::_cubrir() const
{
    return QSize(int(std::ceil(width() * 2)), int(std::ceil(height() * 2)));
}

// Grown past what the picture shown was decoded for (a list row's picture in
// a grid card, a wider window), the box gets a sharper one.
void MiniaturaRedondeada::geometryChange(const QRectF &nueva, const QRectF &anterior)
{
    ItemDeImagen::geometryChange(nueva, anterior);
    if (lista() && !_decodificacion && !_pedido && !_cubrir().isEmpty()
        && !sirve(Hecha{_original, _cubria}, _cubrir()))
        _cargar(true);
}

// Decoding a photograph takes longer than a frame: it runs on a worker, at the
// size the box needs.
void MiniaturaRedondeada::_decodificar(QByteArray datos)
{
    // Not laid out yet: more than any card's box needs.
    const QSize cubrir = _cubrir().isEmpty() ? QSize(512, 512) : _cubrir();
    auto *vigia = new QFutureWatcher<QImage>(this);
    _decodificacion = vigia;
    connect(vigia, &QFutureWatcher<QImage>::finished, this, [this, vigia, direccion = _fuente, cubrir] {
        const QImage imagen = vigia->result();
        vigia->deleteLater();
        _decodificacion = nullptr;
        if (!imagen.isNull())
            hechas().insert(direccion, new Hecha{imagen, cubrir},
                            int(std::max<qsizetype>(1, imagen.sizeInBytes() / 1024)));
        _mostrar(imagen, cubrir);
        // The box grew while the picture was decoded.
        if (lista() && !_cubrir().isEmpty() && !sirve(Hecha{imagen, cubrir}, _cubrir()))
            _cargar(true);
    });
    vigia->setFuture(QtConcurrent::run([datos = std::move(datos), cubrir] { return decodificarMiniatura(datos, cubrir); }));
}

QSGNode *MiniaturaRedondeada::updatePaintNode(QSGNode *anterior, UpdatePaintNodeData *)
{
    NodoImagen *nodo = this->nodo(anterior, !_original.isNull());
    if (!nodo)
        return nullptr;
    const qreal escala = window()->effectiveDevicePixelRatio();
    const QSize pixeles(int(std::ceil(width() * escala)), int(std::ceil(height() * escala)));
    const QString clave =
        QStringLiteral("%1x%2 %3 %4").arg(pixeles.width()).arg(pixeles.height()).arg(_radio * escala).arg(_original.cacheKey());
    if (nodo->clave != clave) {
        nodo->fijar(window(), imagenRedondeada(_original, pixeles, _radio * escala));
        nodo->clave = clave;
    }
    nodo->colocar(QRectF(0, 0, width(), height()));
    return nodo;
}
