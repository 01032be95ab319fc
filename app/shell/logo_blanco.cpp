#include "shell/logo_blanco.h"

#include <QImageReader>

QImage enBlanco(const QImage &imagen)
{
    QImage blanca = imagen.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < blanca.height(); ++y) {
        auto *fila = reinterpret_cast<QRgb *>(blanca.scanLine(y));
        for (int x = 0; x < blanca.width(); ++x) {
            const int a = qAlpha(fila[x]);
            fila[x] = qRgba(a, a, a, a); // premultiplied white
        }
    }
    return blanca;
}

ImagenesVexo::ImagenesVexo() : QQuickImageProvider(QQuickImageProvider::Image) {}

namespace {
// Read as WebP by name: a reader (or an Image item given a file) that has to
// guess the format first loads every image plugin installed, which start-up
// would wait for.
QImage leerLogo()
{
    QImageReader lector(QStringLiteral(":/Vexo/logo.webp"), "webp");
    lector.setAutoDetectImageFormat(false);
    return lector.read();
}
}

QImage ImagenesVexo::requestImage(const QString &id, QSize *tamano, const QSize &pedido)
{
    QImage imagen;
    if (id == QLatin1String("logo")) {
        static const QImage logo = leerLogo();
        imagen = logo;
    } else if (id == QLatin1String("logo-blanco")) {
        static const QImage blanca = enBlanco(leerLogo());
        imagen = blanca;
    }
    if (tamano)
        *tamano = imagen.size();
    if (!imagen.isNull() && pedido.isValid() && !pedido.isEmpty())
        imagen = imagen.scaled(pedido, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return imagen;
}
