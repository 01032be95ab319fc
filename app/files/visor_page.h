#pragma once
// State of the viewer: fetches the bytes of one text or image item through its
// viewing address and says what the body shows (busy, failure with retry, the
// text, the image, or that the image cannot be drawn).

#include "service/vexo_item.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>

#include <QQuickTextDocument>

class VisorPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("verArchivo crea el estado del visor")
    Q_PROPERTY(QString titulo READ titulo CONSTANT)
    Q_PROPERTY(QString fase READ fase NOTIFY cambio)
    Q_PROPERTY(QString mensaje READ mensaje NOTIFY cambio)
    Q_PROPERTY(QString texto READ texto NOTIFY cambio)
    Q_PROPERTY(QImage imagen READ imagen NOTIFY cambio)
    Q_PROPERTY(QString fuente READ fuente CONSTANT)

public:
    VisorPageState(VexoItem archivo, QString ambito, std::function<void()> alDescargar, QObject *parent = nullptr);

    // "cargando", "fallo" (with retry), "texto", "imagen", "ilegible" (an image
    // that cannot be decoded; no retry).
    QString fase() const { return _fase; }
    QString titulo() const { return _archivo.nombre; }
    QString mensaje() const { return _mensaje; }
    QString texto() const { return _texto; }
    QImage imagen() const { return _imagen; }
    // Monospaced family for text: "Menlo" where installed, else "monospace".
    static QString fuente();
    const VexoItem &archivo() const { return _archivo; }
    QString ambito() const { return _ambito; }

    // Starts a fetch (the first one when the page is built, then on retry).
    Q_INVOKABLE void traer();
    // The download action of the screen that opened the viewer.
    Q_INVOKABLE void descargar();
    // The page takes ownership of its state.
    Q_INVOKABLE void adoptar(QObject *pagina);
    // Line height 1.5 for the plain text shown in a TextEdit's document.
    Q_INVOKABLE void interlineado(QQuickTextDocument *documento);

    // The file's bytes: its viewing address fetched with a plain GET.
    QCoro::Task<QByteArray> _traer();
    // One fetch and what it leaves on screen.
    QCoro::Task<> _mostrar();

Q_SIGNALS:
    void cambio();

private:
    VexoItem _archivo;
    QString _ambito;
    std::function<void()> _alDescargar;
    QString _fase = QStringLiteral("cargando");
    QString _mensaje;
    QString _texto;
    QImage _imagen;
    int _intento = 0;
};
