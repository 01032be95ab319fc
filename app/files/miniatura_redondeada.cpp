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
// card shows its picture again without fetching it.
QCache<QUrl, QImage> &hechas()
{
    static QCache<QUrl, QImage> cache(32 * 1024);
    return cache;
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

void MiniaturaRedondeada::_soltarPedido()
{
    if (_pedido) {
        _pedido->disconnect(this);
        _pedido->abort();
        _pedido->deleteLater();
    }
    _pedido = nullptr;
}

void MiniaturaRedondeada::_mostrar(const QImage &imagen)
{
    const bool antes = lista();
    _original = imagen;
    update();
    if (antes != lista())
        Q_EMIT listaChanged();
}

void MiniaturaRedondeada::_cargar()
{
    _soltarPedido();
    _mostrar(QImage());
    if (_fuente.isEmpty())
        return;
    if (const QImage *hecha = hechas().object(_fuente)) {
        _mostrar(*hecha);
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

// Decoding a photograph takes longer than a frame: it runs on a worker, at the
// size the box needs (twice it, for sharp pictures on dense screens).
void MiniaturaRedondeada::_decodificar(QByteArray datos)
{
    QSize cubrir(int(std::ceil(width() * 2)), int(std::ceil(height() * 2)));
    if (cubrir.isEmpty()) // not laid out yet: more than any card's box needs
        cubrir = QSize(512, 512);
    auto *vigia = new QFutureWatcher<QImage>(this);
    connect(vigia, &QFutureWatcher<QImage>::finished, this, [this, vigia, direccion = _fuente] {
        const QImage imagen = vigia->result();
        vigia->deleteLater();
        if (!imagen.isNull())
            hechas().insert(direccion, new QImage(imagen), int(std::max<qsizetype>(1, imagen.sizeInBytes() / 1024)));
        // The card may show another item by now.
        if (direccion == _fuente)
            _mostrar(imagen);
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
