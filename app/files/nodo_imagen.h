#pragma once
// A scene-graph node that draws one picture, from a texture it owns; the
// items that paint their pictures on the CPU hand it each new one.

#include <QImage>
#include <QQuickItem>
#include <QSGNode>
#include <QString>

class QQuickWindow;
class QSGImageNode;
class QSGTexture;

class NodoImagen : public QSGNode {
public:
    explicit NodoImagen(QQuickWindow *ventana);
    ~NodoImagen() override;

    // Draws `imagen` from now on, over `rect` of the item.
    void fijar(QQuickWindow *ventana, const QImage &imagen);
    void colocar(const QRectF &rect);

    // What the picture shows, as its item describes it: unchanged, it is kept.
    QString clave;

private:
    QSGImageNode *_imagen = nullptr;
    QSGTexture *_textura = nullptr;
};

// An item drawn as one such picture, painted anew when its size changes.
class ItemDeImagen : public QQuickItem {
    Q_OBJECT

public:
    explicit ItemDeImagen(QQuickItem *parent = nullptr);

protected:
    void geometryChange(const QRectF &nueva, const QRectF &anterior) override;
    // The node to draw into, made on first use; none (the old one freed) when
    // there is nothing to draw or the item has no area.
    NodoImagen *nodo(QSGNode *anterior, bool hayDibujo);
};
