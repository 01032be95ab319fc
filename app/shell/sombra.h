#pragma once
// The soft shadow under a rounded shape (the sign-in card, the brand button,
// the sync mark): a Gaussian blur of the shape in one colour, drawn beneath
// it and moved down by an offset. The blurred picture is made on the CPU once
// per shape and kept, and a long shape is drawn from a short one by stretching
// its middle, so a card that grows costs nothing more. Unlike a shader effect
// it needs no shader compiled at run time and no OpenGL context, so it costs
// little at start-up and looks the same with software rendering.
//
// The item takes the shape's place (anchors.fill: the shape); the shadow
// reaches `desenfoque` units beyond it on every side.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The shadow of a rounded rectangle of `forma` with corner radius `radio`,
// blurred as a Gaussian whose kernel reaches `desenfoque` pixels (standard
// deviation (desenfoque + 1) / 3.3333, as blur effects usually take a radius;
// made of three box blurs, which stay within a few percent of it);
// the picture is `forma` grown by ceil(desenfoque) on every side, premultiplied.
QImage imagenSombra(QSize forma, qreal radio, qreal desenfoque, const QColor &color);

class Sombra : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radio READ radio WRITE setRadio NOTIFY cambio)
    Q_PROPERTY(qreal desenfoque READ desenfoque WRITE setDesenfoque NOTIFY cambio)
    Q_PROPERTY(qreal desplazamiento READ desplazamiento WRITE setDesplazamiento NOTIFY cambio)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY cambio)

public:
    explicit Sombra(QQuickItem *parent = nullptr);

    qreal radio() const { return _radio; }
    qreal desenfoque() const { return _desenfoque; }
    qreal desplazamiento() const { return _desplazamiento; }
    QColor color() const { return _color; }
    void setRadio(qreal v);
    void setDesenfoque(qreal v);
    void setDesplazamiento(qreal v);
    void setColor(const QColor &v);

Q_SIGNALS:
    void cambio();

protected:
    QSGNode *updatePaintNode(QSGNode *anterior, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &nueva, const QRectF &anterior) override;

private:
    void _fijar(qreal &campo, qreal v);
    qreal _radio = 0;
    qreal _desenfoque = 0;
    qreal _desplazamiento = 0;
    QColor _color = QColor(0, 0, 0, 64);
};
