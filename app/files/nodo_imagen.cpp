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
    delete _textura;
}

void NodoImagen::fijar(QQuickWindow *ventana, const QImage &imagen)
{
    QSGTexture *vieja = _textura;
    _textura = ventana->createTextureFromImage(imagen);
    _imagen->setTexture(_textura);
    delete vieja;
}

void NodoImagen::colocar(const QRectF &rect)
{
    _imagen->setRect(rect);
}
