/*
 * Shows a QImage as a scene-graph texture stretched over the item. `setImagen` marks a fresh
 * upload, and `updatePaintNode` builds the node and texture on the render thread.
 */
#include "files/imagen_memoria.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

ImagenMemoria::ImagenMemoria(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void ImagenMemoria::setImagen(const QImage &imagen)
{
    _imagen = imagen;
    // The texture is rebuilt on the next paint only when this flag is set.
    _nueva = true;
    setImplicitSize(imagen.width(), imagen.height());
    update();
    Q_EMIT imagenChanged();
}

QSGNode *ImagenMemoria::updatePaintNode(QSGNode *anterior, UpdatePaintNodeData *)
{
    auto *nodo = static_cast<QSGImageNode *>(anterior);
    // No image or no area: the old node is deleted and nothing is drawn.
    if (_imagen.isNull() || width() <= 0 || height() <= 0) {
        delete nodo;
        return nullptr;
    }
    if (!nodo) {
        nodo = window()->createImageNode();
        nodo->setOwnsTexture(true);
        // A new node has no texture yet, so it must upload even if the image is unchanged.
        _nueva = true;
    }
    if (_nueva) {
        nodo->setTexture(window()->createTextureFromImage(_imagen));
        _nueva = false;
    }
    nodo->setFiltering(QSGTexture::Linear);
    nodo->setMipmapFiltering(QSGTexture::None);
    nodo->setRect(boundingRect());
    return nodo;
}
