/*
 * Paints an item's type box (rounded fill and icon glyph) on the CPU and shares the picture. QML
 * setters go through `_fijar`, which repaints and emits `cambio` only on a real change. On the
 * render thread `updatePaintNode` describes the box in device pixels and turns every drawn input
 * into a text key. It then takes the picture from a process-wide cache under a mutex, painting it
 * with `imagenCajaTipo` only on a miss. The node's texture is replaced only when the key changes.
 */
#include "files/caja_tipo.h"

#include <QHash>
#include <QMutex>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>


QImage imagenCajaTipo(const DibujoCaja &d)
{
    // At least 1×1 so the image is never null. An empty size comes back as one transparent pixel.
    QImage imagen(d.tamano.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    imagen.fill(Qt::transparent);
    if (d.tamano.isEmpty())
        return imagen;
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF caja(0, 0, d.tamano.width(), d.tamano.height());
    // Equal ends give a flat brush. Files always take this path, because `hasta` returns `desde`
    // for them.
    if (d.desde == d.hasta) {
        p.setBrush(d.desde);
    } else {
        QLinearGradient degradado(caja.topLeft(), caja.bottomRight());
        degradado.setColorAt(0, d.desde);
        degradado.setColorAt(1, d.hasta);
        p.setBrush(degradado);
    }
    // The radius is capped at half the shorter side: a 40×30 box with radio 24 gets r = 15, which
    // makes rounded ends rather than an invalid shape.
    const qreal r = std::min(d.radio, std::min(caja.width(), caja.height()) / 2);
    p.drawRoundedRect(caja, r, r);
    if (!d.icono.isEmpty() && d.tamanoIcono > 0) {
        // The glyph in a square of its size, centred on whole pixels.
        QFont fuente(d.familia);
        fuente.setPixelSize(d.tamanoIcono);
        p.setFont(fuente);
        p.setPen(d.colorIcono);
        // Whole-pixel origin: a 48 px box with a 24 px icon puts it at 12. A 45 px box gives 10.5,
        // which std::round turns into 11.
        const QRectF cuadro(std::round((caja.width() - d.tamanoIcono) / 2), std::round((caja.height() - d.tamanoIcono) / 2),
                            d.tamanoIcono, d.tamanoIcono);
        p.drawText(cuadro, Qt::AlignCenter, d.icono);
    }
    return imagen;
}

CajaTipo::CajaTipo(QQuickItem *parent) : ItemDeImagen(parent) {}

template <typename T> void CajaTipo::_fijar(T &campo, const T &v)
{
    // An equal value neither repaints nor signals, so bindings that write back the same value do
    // not loop.
    if (campo == v)
        return;
    campo = v;
    update();
    Q_EMIT cambio();
}

void CajaTipo::setEsCarpeta(bool v)
{
    _fijar(_esCarpeta, v);
}

void CajaTipo::setTono(const QColor &v)
{
    _fijar(_tono, v);
}

void CajaTipo::setRadio(qreal v)
{
    _fijar(_radio, v);
}

void CajaTipo::setIcono(const QString &v)
{
    _fijar(_icono, v);
}

void CajaTipo::setTamanoIcono(int v)
{
    _fijar(_tamanoIcono, v);
}

void CajaTipo::setFamilia(const QString &v)
{
    _fijar(_familia, v);
}

QColor CajaTipo::desde() const
{
    // Folders ignore `tono`: fixed blues, more opaque at this end (0.22) than at `hasta` (0.12).
    if (_esCarpeta)
        return QColor::fromRgbF(0x5A / 255.0f, 0xA9 / 255.0f, 1.0f, 0.22f);
    // Uses the RGB of `tono` at 10% alpha, whatever alpha `tono` itself has.
    return QColor::fromRgbF(_tono.redF(), _tono.greenF(), _tono.blueF(), 0.1f);
}

QColor CajaTipo::hasta() const
{
    if (_esCarpeta)
        return QColor::fromRgbF(0x3B / 255.0f, 0x6C / 255.0f, 0xF6 / 255.0f, 0.12f);
    return desde();
}

QSGNode *CajaTipo::updatePaintNode(QSGNode *anterior, UpdatePaintNodeData *)
{
    NodoImagen *nodo = this->nodo(anterior, true);
    if (!nodo)
        return nullptr;
    const qreal escala = window()->effectiveDevicePixelRatio();
    const QSize pixeles(int(std::ceil(width() * escala)), int(std::ceil(height() * escala)));
    // The icon is drawn at whole device pixels, as a text item draws it.
    const DibujoCaja dibujo{pixeles, _radio * escala, desde(), hasta(), _icono, _familia,
                            int(std::round(_tamanoIcono * escala)), _tono};
    // The key holds every input that changes the pixels. Colours are in HexArgb so alpha
    // differences give different keys.
    const QString clave = QStringLiteral("%1x%2 %3 %4 %5 %6 %7 %8 %9")
                              .arg(pixeles.width())
                              .arg(pixeles.height())
                              .arg(dibujo.radio)
                              .arg(dibujo.desde.name(QColor::HexArgb), dibujo.hasta.name(QColor::HexArgb), _icono,
                                   _familia)
                              .arg(dibujo.tamanoIcono)
                              .arg(_tono.name(QColor::HexArgb));
    if (nodo->clave != clave) {
        // One picture for every visual of the same size and type: a grid holds few of them.
        // Each window's render thread may ask for one.
        static QHash<QString, QImage> hechas;
        static QMutex candado;
        QImage imagen;
        {
            QMutexLocker cerrado(&candado);
            auto it = hechas.constFind(clave);
            if (it == hechas.constEnd()) {
                // Past 128 pictures the whole cache is emptied, which bounds its memory. Nodes
                // still hold the textures they were given.
                if (hechas.size() > 128)
                    hechas.clear();
                it = hechas.insert(clave, imagenCajaTipo(dibujo));
            }
            imagen = *it;
        }
        // A texture is uploaded only when the key changed. Otherwise the existing node is just
        // placed at the item's current size.
        nodo->fijar(window(), imagen);
        nodo->clave = clave;
    }
    nodo->colocar(QRectF(0, 0, width(), height()));
    return nodo;
}
