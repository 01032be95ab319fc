#pragma once
// The tinted box behind an item's type icon in the cards and rows: a folder's
// diagonal gradient from light blue to brand blue, or a file's type colour,
// faint, on a rounded rectangle. The box is painted once per size and colour
// and the picture shared by every box alike, so a card that scrolls in only
// points at a picture already made instead of filling a path again; a grid of
// a hundred thousand items scrolls on it with software rendering.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The box of `tamano` pixels with corner radius `radio` (pixels), filled from
// `desde` at the top left to `hasta` at the bottom right; premultiplied.
QImage imagenCajaTipo(QSize tamano, qreal radio, const QColor &desde, const QColor &hasta);

class CajaTipo : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool esCarpeta READ esCarpeta WRITE setEsCarpeta NOTIFY cambio)
    Q_PROPERTY(QColor tono READ tono WRITE setTono NOTIFY cambio)
    Q_PROPERTY(qreal radio READ radio WRITE setRadio NOTIFY cambio)

public:
    explicit CajaTipo(QQuickItem *parent = nullptr);

    bool esCarpeta() const { return _esCarpeta; }
    QColor tono() const { return _tono; }
    qreal radio() const { return _radio; }
    void setEsCarpeta(bool v);
    void setTono(const QColor &v);
    void setRadio(qreal v);

    // The two ends of the fill: the folder's gradient, or the file's flat tint.
    QColor desde() const;
    QColor hasta() const;

Q_SIGNALS:
    void cambio();

protected:
    QSGNode *updatePaintNode(QSGNode *anterior, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &nueva, const QRectF &anterior) override;

private:
    bool _esCarpeta = false;
    QColor _tono = Qt::gray;
    qreal _radio = 12;
};
