#pragma once
// An item's thumbnail, cropped to fill its box and drawn with rounded corners.
// The picture is fetched with a plain request (no service headers) through the
// QML engine's network access, decoded on a worker thread at no more than twice
// the box's size, and kept for the next card that shows the same address; the rounded copy is made on the CPU for each size,
// so it looks the same with software rendering as with a GPU.

#include "files/nodo_imagen.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QNetworkReply;

// The picture in `datos` decoded at the least size that still covers `cubrir`
// pixels (or whole when smaller); null when it is not a picture. Safe on any thread.
QImage decodificarMiniatura(const QByteArray &datos, QSize cubrir);

// `original` scaled to cover `tamano` pixels, centred, cut to a rounded
// rectangle of corner radius `radio` pixels; premultiplied.
QImage imagenRedondeada(const QImage &original, QSize tamano, qreal radio);

class MiniaturaRedondeada : public ItemDeImagen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl fuente READ fuente WRITE setFuente NOTIFY fuenteChanged)
    Q_PROPERTY(qreal radio READ radio WRITE setRadio NOTIFY radioChanged)
    // The picture has loaded and is drawn.
    Q_PROPERTY(bool lista READ lista NOTIFY listaChanged)

public:
    explicit MiniaturaRedondeada(QQuickItem *parent = nullptr);
    ~MiniaturaRedondeada() override;

    QUrl fuente() const { return _fuente; }
    qreal radio() const { return _radio; }
    bool lista() const { return !_original.isNull(); }
    void setFuente(const QUrl &v);
    void setRadio(qreal v);

Q_SIGNALS:
    void fuenteChanged();
    void radioChanged();
    void listaChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &nueva, const QRectF &anterior) override;
    QSGNode *updatePaintNode(QSGNode *anterior, UpdatePaintNodeData *) override;

private:
    void _cargar(bool afinar = false);
    void _soltarPedido();
    void _mostrar(const QImage &imagen, QSize cubria);
    void _decodificar(QByteArray datos);
    QSize _cubrir() const;

    QUrl _fuente;
    qreal _radio = 12;
    QImage _original;
    QSize _cubria; // what the picture shown was decoded to cover
    QPointer<QNetworkReply> _pedido;
    QPointer<QObject> _decodificacion;
};
