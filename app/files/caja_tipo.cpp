#include "files/caja_tipo.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>

namespace {

// The box's node: one picture, from a texture it owns.
class NodoCaja : public QSGNode {
public:
    ~NodoCaja() override { delete textura; }
    QSGImageNode *imagen = nullptr;
    QSGTexture *textura = nullptr;
    QString clave;
};

} // namespace

QImage imagenCajaTipo(QSize tamano, qreal radio, const QColor &desde, const QColor &hasta)
{
    QImage imagen(tamano.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    imagen.fill(Qt::transparent);
    if (tamano.isEmpty())
        return imagen;
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF caja(0, 0, tamano.width(), tamano.height());
    if (desde == hasta) {
        p.setBrush(desde);
    } else {
        QLinearGradient degradado(caja.topLeft(), caja.bottomRight());
        degradado.setColorAt(0, desde);
        degradado.setColorAt(1, hasta);
        p.setBrush(degradado);
    }
    const qreal r = std::min(radio, std::min(caja.width(), caja.height()) / 2);
    p.drawRoundedRect(caja, r, r);
    return imagen;
}

CajaTipo::CajaTipo(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void CajaTipo::setEsCarpeta(bool v)
{
    if (v == _esCarpeta)
        return;
    _esCarpeta = v;
    update();
    Q_EMIT cambio();
}

void CajaTipo::setTono(const QColor &v)
{
    if (v == _tono)
        return;
    _tono = v;
    update();
    Q_EMIT cambio();
}

void CajaTipo::setRadio(qreal v)
{
    if (qFuzzyCompare(v, _radio))
        return;
    _radio = v;
    update();
    Q_EMIT cambio();
}

QColor CajaTipo::desde() const
{
    if (_esCarpeta)
        return QColor::fromRgbF(0x5A / 255.0f, 0xA9 / 255.0f, 1.0f, 0.22f);
    return QColor::fromRgbF(_tono.redF(), _tono.greenF(), _tono.blueF(), 0.1f);
}

QColor CajaTipo::hasta() const
{
    if (_esCarpeta)
        return QColor::fromRgbF(0x3B / 255.0f, 0x6C / 255.0f, 0xF6 / 255.0f, 0.12f);
    return desde();
}

void CajaTipo::geometryChange(const QRectF &nueva, const QRectF &anterior)
{
    QQuickItem::geometryChange(nueva, anterior);
    if (nueva.size() != anterior.size())
        update();
}

QSGNode *CajaTipo::updatePaintNode(QSGNode *anterior, UpdatePaintNodeData *)
{
    auto *nodo = static_cast<NodoCaja *>(anterior);
    if (width() <= 0 || height() <= 0) {
        delete nodo;
        return nullptr;
    }
    if (!nodo) {
        nodo = new NodoCaja;
        nodo->imagen = window()->createImageNode();
        nodo->imagen->setFiltering(QSGTexture::Linear);
        nodo->appendChildNode(nodo->imagen);
    }
    const qreal escala = window()->effectiveDevicePixelRatio();
    const QSize pixeles(int(std::ceil(width() * escala)), int(std::ceil(height() * escala)));
    const QColor a = desde(), b = hasta();
    const QString clave = QStringLiteral("%1x%2 %3 %4 %5")
                              .arg(pixeles.width())
                              .arg(pixeles.height())
                              .arg(_radio * escala)
                              .arg(a.name(QColor::HexArgb), b.name(QColor::HexArgb));
    if (nodo->clave != clave) {
        // One picture for every box of the same size and colour: a grid holds few of them.
        static QHash<QString, QImage> hechas;
        auto it = hechas.constFind(clave);
        if (it == hechas.constEnd()) {
            if (hechas.size() > 64)
                hechas.clear();
            it = hechas.insert(clave, imagenCajaTipo(pixeles, _radio * escala, a, b));
        }
        QSGTexture *vieja = nodo->textura;
        nodo->textura = window()->createTextureFromImage(*it);
        nodo->imagen->setTexture(nodo->textura);
        delete vieja;
        nodo->clave = clave;
    }
    nodo->imagen->setRect(QRectF(0, 0, width(), height()));
    return nodo;
}
