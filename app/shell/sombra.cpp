/*
 * Builds blurred, coloured pictures of rounded rectangles on the CPU and draws them under a QML
 * item as textured nodes. imagenSombra draws the shape's alpha, blurs it with three box passes and
 * tints it. Sombra's property setters request repaints. updatePaintNode renders a shape no larger
 * than its two ends need, caches pictures by a key of every input, and lays out one, three or nine
 * image parts that stretch the middle line to the item's size.
 */
#include "shell/sombra.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <array>
#include <cmath>
#include <vector>

namespace {

int alcance(qreal desenfoque)
{
    // Whole pixels the blur reaches beyond the shape: 2.3 gives 3, and a negative blur gives 0.
    return std::max(0, int(std::ceil(desenfoque)));
}

// Widths of three box blurs that together approach a Gaussian of `sigma`
// (three passes of a box cost the same whatever the radius).
std::array<int, 3> cajas(double sigma)
{
    // This is the width of one box of three whose summed variance is about sigma squared. For
    // sigma 3, the ideal is sqrt(37) ≈ 6.08, giving menor 5 and mayor 7. m = round(-36 / -24) = 2,
    // so the widths are {5, 5, 7}.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int menor = int(std::floor(ideal));
    // Box widths must be odd so each box has a centre pixel.
    if (menor % 2 == 0)
        --menor;
    const int mayor = menor + 2;
    const double m = std::round((12 * sigma * sigma - 3 * menor * menor - 12 * menor - 9) / (-4.0 * menor - 4));
    std::array<int, 3> r{};
    for (int i = 0; i < 3; ++i)
        r[size_t(i)] = i < m ? menor : mayor;
    return r;
}

// One box blur of width `caja` (odd) along rows or columns; outside is zero.
void caja(std::vector<float> &a, int ancho, int alto, int caja, bool filas)
{
    // A width of 1 gives k = 0, which would leave the values unchanged, so it returns early.
    const int k = caja / 2;
    if (k <= 0)
        return;
    const int largo = filas ? ancho : alto;
    const int lineas = filas ? alto : ancho;
    const size_t paso = filas ? 1 : size_t(ancho);
    // The line is copied first because the results are written back into the same array while the
    // sum still needs the old values.
    std::vector<float> linea(static_cast<size_t>(largo));
    const float f = 1.0f / float(caja);
    for (int l = 0; l < lineas; ++l) {
        float *p = a.data() + (filas ? size_t(l) * ancho : size_t(l));
        for (int i = 0; i < largo; ++i)
            linea[size_t(i)] = p[size_t(i) * paso];
        // The running sum covers positions i-k to i+k. It starts with the first k values, adds the
        // one k ahead and drops the one k+1 behind. Positions off the ends add nothing, so the
        // edges fade toward zero.
        float suma = 0;
        for (int i = 0; i < k && i < largo; ++i)
            suma += linea[size_t(i)];
        for (int i = 0; i < largo; ++i) {
            if (i + k < largo)
                suma += linea[size_t(i + k)];
            if (i - k - 1 >= 0)
                suma -= linea[size_t(i - k - 1)];
            p[size_t(i) * paso] = suma * f;
        }
    }
}

// The parts of one side of the picture: the whole of it, or, when the shape
// is longer than its ends need, the two ends kept as they are and the one
// middle line between them stretched to fill the rest.
struct Tramo {
    int desde;  // in the picture
    int largo;  // in the picture
    qreal dibujado;
};

QList<Tramo> tramos(int imagen, qreal destino)
{
    // When the target is no longer than the picture, one part is drawn scaled to it.
    if (destino <= imagen)
        return {{0, imagen, destino}};
    const int inicio = imagen / 2;
    const int fin = imagen - inicio - 1;
    return {{0, inicio, qreal(inicio)}, {inicio, 1, destino - inicio - fin}, {inicio + 1, fin, qreal(fin)}};
}

// The shadow's node: the parts drawn from one texture, which it owns.
class NodoSombra : public QSGNode {
public:
    ~NodoSombra() override
    {
        // Parts are deleted before the texture they draw from.
        quitarPartes();
        delete textura;
    }
    void quitarPartes()
    {
        while (QSGNode *parte = firstChild()) {
            removeChildNode(parte);
            delete parte;
        }
    }
    QSGTexture *textura = nullptr;
    QString clave;
};

} // namespace

QImage imagenSombra(QSize forma, qreal radio, qreal desenfoque, const QColor &color)
{
    const int k = alcance(desenfoque);
    const int ancho = std::max(0, forma.width()) + 2 * k;
    const int alto = std::max(0, forma.height()) + 2 * k;
    QImage imagen(ancho, alto, QImage::Format_ARGB32_Premultiplied);
    imagen.fill(Qt::transparent);
    // An empty shape gives a fully transparent picture that is 2k wider and taller than the shape.
    if (forma.isEmpty())
        return imagen;

    // The shape in full alpha, blurred as alpha only.
    QImage mascara(ancho, alto, QImage::Format_Alpha8);
    mascara.fill(0);
    {
        QPainter p(&mascara);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // The radius is limited to half the shorter side, so the corners cannot overlap.
        const qreal r = std::min(radio, std::min(forma.width(), forma.height()) / 2.0);
        p.drawRoundedRect(QRectF(k, k, forma.width(), forma.height()), r, r);
    }
    std::vector<float> a(size_t(ancho) * alto);
    for (int y = 0; y < alto; ++y) {
        const uchar *fila = mascara.constScanLine(y);
        for (int x = 0; x < ancho; ++x)
            a[size_t(y) * ancho + x] = fila[x] / 255.0f;
    }
    if (k > 0) {
        // Each of the three boxes blurs rows and then columns. This makes the blur separable and
        // equal in both directions.
        for (int anchoCaja : cajas((desenfoque + 1) / 3.3333)) {
            caja(a, ancho, alto, anchoCaja, true);
            caja(a, ancho, alto, anchoCaja, false);
        }
    }
    const float rojo = float(color.redF()), verde = float(color.greenF()), azul = float(color.blueF());
    const float opacidad = float(color.alphaF());
    for (int y = 0; y < alto; ++y) {
        auto *fila = reinterpret_cast<QRgb *>(imagen.scanLine(y));
        for (int x = 0; x < ancho; ++x) {
            // The output is premultiplied: each channel is scaled by the blurred alpha times the
            // colour's alpha, and +0.5 rounds to the nearest value.
            const float alfa = std::clamp(a[size_t(y) * ancho + x], 0.0f, 1.0f) * opacidad;
            fila[x] = qRgba(int(rojo * alfa * 255 + 0.5f), int(verde * alfa * 255 + 0.5f), int(azul * alfa * 255 + 0.5f),
                            int(alfa * 255 + 0.5f));
        }
    }
    return imagen;
}

Sombra::Sombra(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void Sombra::_fijar(qreal &campo, qreal v)
{
    // Equal values emit nothing and schedule no repaint.
    if (qFuzzyCompare(v, campo))
        return;
    campo = v;
    update();
    Q_EMIT cambio();
}

void Sombra::setRadio(qreal v)
{
    _fijar(_radio, v);
}

void Sombra::setDesenfoque(qreal v)
{
    _fijar(_desenfoque, v);
}

void Sombra::setDesplazamiento(qreal v)
{
    _fijar(_desplazamiento, v);
}

void Sombra::setColor(const QColor &v)
{
    if (v == _color)
        return;
    _color = v;
    update();
    Q_EMIT cambio();
}

void Sombra::geometryChange(const QRectF &nueva, const QRectF &anterior)
{
    QQuickItem::geometryChange(nueva, anterior);
    // Only a size change needs a new layout, because parts are placed in the item's own
    // coordinates.
    if (nueva.size() != anterior.size())
        update();
}

QSGNode *Sombra::updatePaintNode(QSGNode *anterior, UpdatePaintNodeData *)
{
    auto *nodo = static_cast<NodoSombra *>(anterior);
    // With nothing to draw the node is deleted, and returning null removes it from the scene
    // graph.
    if (width() <= 0 || height() <= 0 || _color.alpha() == 0) {
        delete nodo;
        return nullptr;
    }
    if (!nodo)
        nodo = new NodoSombra;

    // A side longer than its two rounded, blurred ends is drawn from a picture
    // that holds just the ends and one line between them.
    const int k = alcance(_desenfoque);
    const qreal r = std::min(_radio, std::min(width(), height()) / 2);
    // Two ends (radius plus blur each) and one middle line. For r 8 and desenfoque 6 this is
    // 2*(8+6)+1 = 29, so a 300×40 card renders a 29×29 shape, a 41×41 picture.
    const int tope = 2 * (int(std::ceil(r)) + k) + 1;
    const QSize forma(std::min(int(std::ceil(width())), tope), std::min(int(std::ceil(height())), tope));
    const QString clave = QStringLiteral("%1x%2 %3 %4 %5")
                              .arg(forma.width())
                              .arg(forma.height())
                              .arg(r)
                              .arg(_desenfoque)
                              .arg(_color.name(QColor::HexArgb));
    // The key covers every input of the picture, so an unchanged key reuses the node's texture.
    if (nodo->clave != clave) {
        // Pictures are shared by every shadow of the same shape (the marks of a list).
        static QHash<QString, QImage> hechas;
        auto it = hechas.constFind(clave);
        if (it == hechas.constEnd()) {
            // The cache is emptied all at once when it grows past 64 entries.
            if (hechas.size() > 64)
                hechas.clear();
            it = hechas.insert(clave, imagenSombra(forma, r, _desenfoque, _color));
        }
        nodo->quitarPartes();
        delete nodo->textura;
        nodo->textura = window()->createTextureFromImage(*it);
        nodo->clave = clave;
    }

    const QSize tam = nodo->textura->textureSize();
    const QList<Tramo> enX = tramos(tam.width(), width() + 2 * k);
    const QList<Tramo> enY = tramos(tam.height(), height() + 2 * k);
    // Each axis has one or three parts, so 1, 3 or 9 children. They are rebuilt only when that
    // count changes.
    if (nodo->childCount() != enX.size() * enY.size()) {
        nodo->quitarPartes();
        for (int n = 0; n < enX.size() * enY.size(); ++n) {
            QSGImageNode *parte = window()->createImageNode();
            parte->setTexture(nodo->textura);
            parte->setFiltering(QSGTexture::Linear);
            nodo->appendChildNode(parte);
        }
    }
    auto *parte = static_cast<QSGImageNode *>(nodo->firstChild());
    // Parts start k before the item so the shadow reaches k beyond it on each side. Vertically
    // they are also moved down by desplazamiento.
    qreal y = _desplazamiento - k;
    for (const Tramo &fila : enY) {
        qreal x = -k;
        for (const Tramo &columna : enX) {
            // The texture is set again because it may have been replaced while the number of parts
            // stayed the same.
            parte->setTexture(nodo->textura);
            parte->setSourceRect(QRectF(columna.desde, fila.desde, columna.largo, fila.largo));
            parte->setRect(QRectF(x, y, columna.dibujado, fila.dibujado));
            parte = static_cast<QSGImageNode *>(parte->nextSibling());
            x += columna.dibujado;
        }
        y += fila.dibujado;
    }
    return nodo;
}
