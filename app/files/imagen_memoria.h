#pragma once
// Draws an image held in memory, scaled to the item's size on the GPU; its
// implicit size is the image's size. The viewer puts it in a pan-and-zoom view.

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class ImagenMemoria : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage imagen READ imagen WRITE setImagen NOTIFY imagenChanged)

public:
    explicit ImagenMemoria(QQuickItem *parent = nullptr);
    QImage imagen() const { return _imagen; }
    void setImagen(const QImage &imagen);

Q_SIGNALS:
    void imagenChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *anterior, UpdatePaintNodeData *) override;

private:
    QImage _imagen;
    bool _nueva = false;
};
