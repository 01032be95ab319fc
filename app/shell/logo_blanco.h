#pragma once
// The logo as QML shows it: "image://vexo/logo" is assets/logo.webp, and
// "image://vexo/logo-blanco", for the dark theme, the same picture with every
// visible pixel painted white and its transparency kept, so no shader effect is
// needed to tint it. registrarVexo adds the provider to each engine.

#include <QImage>
#include <QQuickImageProvider>

// Every pixel of `imagen` in white with its own opacity.
QImage enBlanco(const QImage &imagen);

class ImagenesVexo : public QQuickImageProvider {
public:
    ImagenesVexo();
    QImage requestImage(const QString &id, QSize *tamano, const QSize &pedido) override;
};
