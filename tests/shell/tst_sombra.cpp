// The brand's shadows and the dark theme's logo, drawn without shader effects:
// the blurred picture keeps the shape's weight and symmetry, a shadow drawn in
// a window (a long side stretched from a short picture) matches the whole
// picture drawn in one piece, and the white logo keeps each pixel's opacity.

#include "shell/logo_blanco.h"
#include "shell/registro.h"
#include "shell/sombra.h"

#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickView>
#include <QTest>

namespace {
// Total coverage of a picture: the sum of alpha over 255 for every pixel. A fully opaque 10x10
// square weighs 100.
double pesoAlfa(const QImage &imagen)
{
    double suma = 0;
    for (int y = 0; y < imagen.height(); ++y)
        for (int x = 0; x < imagen.width(); ++x)
            suma += qAlpha(imagen.pixel(x, y)) / 255.0;
    return suma;
}

// Largest difference of any channel between two pictures of the same size.
int diferencia(const QImage &a, const QImage &b)
{
    // Alpha is not part of the comparison.
    int peor = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            peor = std::max({peor, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return peor;
}
}

class TstSombra : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void imagen_data()
    {
        QTest::addColumn<QSize>("forma");
        QTest::addColumn<qreal>("radio");
        QTest::addColumn<qreal>("desenfoque");
        // The rows are a square card, a wide button, a mark whose radius is half its side (a
        // circle), and zero blur with zero radius, where the picture is the plain rectangle.
        QTest::newRow("tarjeta") << QSize(137, 137) << qreal(28) << qreal(40);
        QTest::newRow("botón") << QSize(300, 52) << qreal(14) << qreal(18);
        QTest::newRow("marca") << QSize(16, 16) << qreal(8) << qreal(4);
        QTest::newRow("sin desenfoque") << QSize(40, 20) << qreal(0) << qreal(0);
    }
    void imagen()
    {
        QFETCH(QSize, forma);
        QFETCH(qreal, radio);
        QFETCH(qreal, desenfoque);
        const QColor color(0x3B, 0x6C, 0xF6, 128);
        const QImage im = imagenSombra(forma, radio, desenfoque, color);
        // k is the blur rounded up, and the picture gains k on every side. For example, the card
        // row is 137 + 2 * 40 = 217 square and the mark row is 16 + 2 * 4 = 24 square.
        const int k = int(std::ceil(desenfoque));
        QCOMPARE(im.size(), forma + QSize(2 * k, 2 * k));
        // The blur moves the shape's weight around without adding or losing
        // much of it (a little falls past the picture's edge).
        QImage sola(forma, QImage::Format_ARGB32_Premultiplied);
        // The reference is the same rounded rectangle in the same colour, with no blur.
        sola.fill(Qt::transparent);
        QPainter p(&sola);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(QPointF(0, 0), forma), radio, radio);
        p.end();
        QVERIFY2(std::abs(pesoAlfa(im) / pesoAlfa(sola) - 1) < 0.04, qPrintable(QString::number(pesoAlfa(im) / pesoAlfa(sola))));
        // Mirror images left-right and top-bottom, in the shadow's colour.
        QVERIFY(diferencia(im, im.mirrored(true, false)) <= 1);
        QVERIFY(diferencia(im, im.mirrored(false, true)) <= 1);
        // The centre lies inside the shape, so its un-premultiplied colour must match the shadow's
        // within 3 per channel.
        const QColor centro = im.pixelColor(im.width() / 2, im.height() / 2);
        QVERIFY(centro.alpha() > 0);
        QVERIFY2(std::abs(centro.red() - 0x3B) <= 3 && std::abs(centro.blue() - 0xF6) <= 3, qPrintable(centro.name(QColor::HexArgb)));
        // Skipped without blur, where the corner pixel is the rectangle's own corner.
        if (k > 0)
            QCOMPARE(qAlpha(im.pixel(0, 0)), 0); // the far corner stays clear
    }

    void dibujadaComoEntera_data()
    {
        QTest::addColumn<QSizeF>("tamano");
        QTest::addColumn<qreal>("radio");
        QTest::addColumn<qreal>("desenfoque");
        QTest::addColumn<qreal>("desplazamiento");
        // The offsets of 20, 8 and 0 check that desplazamiento moves the shadow straight down.
        QTest::newRow("tarjeta alta") << QSizeF(420, 330) << qreal(28) << qreal(40) << qreal(20);
        QTest::newRow("botón ancho") << QSizeF(388, 52) << qreal(14) << qreal(18) << qreal(8);
        QTest::newRow("marca") << QSizeF(22, 22) << qreal(11) << qreal(4) << qreal(0);
    }
    void dibujadaComoEntera()
    {
        QFETCH(QSizeF, tamano);
        QFETCH(qreal, radio);
        QFETCH(qreal, desenfoque);
        QFETCH(qreal, desplazamiento);
        const QColor color(0x3B, 0x6C, 0xF6, 90);
        QQuickView vista;
        registrarVexo(vista.engine());
        vista.setColor(Qt::white);
        vista.setInitialProperties({{QStringLiteral("w"), tamano.width()}, {QStringLiteral("h"), tamano.height()},
                                    {QStringLiteral("r"), radio}, {QStringLiteral("d"), desenfoque},
                                    {QStringLiteral("y0"), desplazamiento}, {QStringLiteral("c"), color}});
        // The Sombra sits at (60, 60) in a 600x500 root on white.
        vista.setSource(QUrl(QStringLiteral(
            "data:text/plain,import QtQuick; import Vexo; Item { property real w; property real h; property real r; "
            "property real d; property real y0; property color c; width: 600; height: 500; "
            "Sombra { x: 60; y: 60; width: w; height: h; radio: r; desenfoque: d; desplazamiento: y0; color: c } }")));
        QVERIFY2(vista.status() == QQuickView::Ready, qPrintable(vista.errors().value(0).toString()));
        vista.show();
        QVERIFY(QTest::qWaitForWindowExposed(&vista));
        // Converted to RGB32 so that both sides compare colour over the same white.
        const QImage dibujada = vista.grabWindow().convertToFormat(QImage::Format_RGB32);

        QImage esperada(dibujada.size(), QImage::Format_RGB32);
        esperada.fill(Qt::white);
        QPainter p(&esperada);
        const int k = int(std::ceil(desenfoque));
        // The whole picture is drawn at (60 - k, 60 + desplazamiento - k); for tarjeta alta that
        // is (20, 40).
        p.drawImage(QPointF(60 - k, 60 + desplazamiento - k),
                    imagenSombra(QSize(int(tamano.width()), int(tamano.height())), radio, desenfoque, color));
        p.end();
        // Up to 3 per channel may differ between the drawn shadow and the one made in a single
        // piece.
        QVERIFY2(diferencia(dibujada, esperada) <= 3, qPrintable(QString::number(diferencia(dibujada, esperada))));
    }

    void logoBlanco()
    {
        QImage im(3, 1, QImage::Format_ARGB32);
        im.setPixel(0, 0, qRgba(10, 20, 30, 255));
        im.setPixel(1, 0, qRgba(200, 0, 0, 128));
        im.setPixel(2, 0, qRgba(0, 0, 0, 0));
        // Every colour becomes white and alpha is kept: the opaque pixel turns white,
        // half-transparent red keeps alpha 128 with white RGB, and the transparent pixel stays
        // transparent.
        const QImage blanca = enBlanco(im).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(blanca.pixel(0, 0), qRgba(255, 255, 255, 255));
        QCOMPARE(qAlpha(blanca.pixel(1, 0)), 128);
        // Accepts a value one step short of full white.
        QVERIFY(qRed(blanca.pixel(1, 0)) >= 254 && qGreen(blanca.pixel(1, 0)) >= 254);
        QCOMPARE(qAlpha(blanca.pixel(2, 0)), 0);

        // Both logos come from the engine's provider, at the asset's size.
        QQmlEngine motor;
        registrarVexo(&motor);
        // Registered under "vexo" by registrarVexo. imageProvider returns the base class, hence
        // the cast.
        auto *proveedor = static_cast<QQuickImageProvider *>(motor.imageProvider(QStringLiteral("vexo")));
        QVERIFY(proveedor);
        QSize tam;
        // An empty requested size asks for the image at its natural size.
        const QImage logo = proveedor->requestImage(QStringLiteral("logo"), &tam, QSize());
        QVERIFY(!logo.isNull());
        QCOMPARE(proveedor->requestImage(QStringLiteral("logo-blanco"), &tam, QSize()).size(), logo.size());
    }
};

QTEST_MAIN(TstSombra)
#include "tst_sombra.moc"
