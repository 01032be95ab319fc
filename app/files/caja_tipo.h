#pragma once
// An item's type visual in the cards and rows: its icon in its type colour,
// centred on a tinted rounded box (a folder's diagonal gradient from light
// blue to brand blue, or a file's type colour, faint). The box and its icon
// are painted once per size, type and colour and the picture shared by every
// visual alike, so a card that scrolls in only points at a picture already
// made instead of filling a path and laying out a glyph again; a grid of a
// hundred thousand items scrolls on it with software rendering.

#include "files/nodo_imagen.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// What a type visual shows; lengths in pixels.
struct DibujoCaja {
    QSize tamano;
    qreal radio = 0;
    QColor desde, hasta; // the fill, from the top left to the bottom right
    QString icono;       // the icon's name in the icon font, or empty
    QString familia;     // the icon font
    int tamanoIcono = 24;
    QColor colorIcono;
};

// The picture of a type visual, premultiplied.
QImage imagenCajaTipo(const DibujoCaja &dibujo);

class CajaTipo : public ItemDeImagen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool esCarpeta READ esCarpeta WRITE setEsCarpeta NOTIFY cambio)
    Q_PROPERTY(QColor tono READ tono WRITE setTono NOTIFY cambio)
    Q_PROPERTY(qreal radio READ radio WRITE setRadio NOTIFY cambio)
    Q_PROPERTY(QString icono READ icono WRITE setIcono NOTIFY cambio)
    Q_PROPERTY(int tamanoIcono READ tamanoIcono WRITE setTamanoIcono NOTIFY cambio)
    Q_PROPERTY(QString familia READ familia WRITE setFamilia NOTIFY cambio)

public:
    explicit CajaTipo(QQuickItem *parent = nullptr);

    bool esCarpeta() const { return _esCarpeta; }
    QColor tono() const { return _tono; }
    qreal radio() const { return _radio; }
    QString icono() const { return _icono; }
    int tamanoIcono() const { return _tamanoIcono; }
    QString familia() const { return _familia; }
    void setEsCarpeta(bool v);
    void setTono(const QColor &v);
    void setRadio(qreal v);
    void setIcono(const QString &v);
    void setTamanoIcono(int v);
    void setFamilia(const QString &v);

    // The two ends of the fill: the folder's gradient, or the file's flat tint.
    QColor desde() const;
    QColor hasta() const;

Q_SIGNALS:
    void cambio();

protected:
    QSGNode *updatePaintNode(QSGNode *anterior, UpdatePaintNodeData *) override;

private:
    template <typename T> void _fijar(T &campo, const T &v);
    bool _esCarpeta = false;
    QColor _tono = Qt::gray;
    qreal _radio = 12;
    QString _icono;
    int _tamanoIcono = 24;
    QString _familia;
};
