/*
 * Gives picture-painting items one scene-graph node holding a single owned texture. Subclasses
 * call `nodo()` each frame to reuse, create or drop that node. They call `fijar` with a new
 * picture when their key changes, and `colocar` to size it.
 */
#include "files/nodo_imagen.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

NodoImagen::NodoImagen(QQuickWindow *ventana) : _imagen(ventana->createImageNode())
{
    _imagen->setFiltering(QSGTexture::Linear);
    appendChildNode(_imagen);
}

NodoImagen::~NodoImagen()
{
    // The node owns its texture and frees it along with itself.
    delete _textura;
}

void NodoImagen::fijar(QQuickWindow *ventana, const QImage &imagen)
{
    QSGTexture *vieja = _textura;
    _textura = ventana->createTextureFromImage(imagen);
    _imagen->setTexture(_textura);
    // The old texture is freed only after the image node points at the new one, so the node never
    // holds a freed texture.
    delete vieja;
}

void NodoImagen::colocar(const QRectF &rect)
{
    _imagen->setRect(rect);
}

ItemDeImagen::ItemDeImagen(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void ItemDeImagen::geometryChange(const QRectF &nueva, const QRectF &anterior)
{
    QQuickItem::geometryChange(nueva, anterior);
    // Only a size change repaints; moving the item does not.
    if (nueva.size() != anterior.size())
        update();
}

NodoImagen *ItemDeImagen::nodo(QSGNode *anterior, bool hayDibujo)
{
    auto *n = static_cast<NodoImagen *>(anterior);
    // With nothing to draw or no area, the previous node is deleted and null tells the scene graph
    // to remove it.
    if (!hayDibujo || width() <= 0 || height() <= 0) {
        delete n;
        return nullptr;
    }
    return n ? n : new NodoImagen(window());
}
