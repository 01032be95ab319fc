#pragma once
// Browser sign-in facility: a one-shot HTTP listener on 127.0.0.1 that waits for
// the browser to come back from the service's sign-in page.

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>

class IngresoNavegador : public QObject {
    Q_OBJECT
public:
    using Abridor = std::function<bool(const QUrl &)>;

    explicit IngresoNavegador(QObject *parent = nullptr);

    // Opens `abrir` in the browser and waits for the first request on the port of
    // `retorno`; returns its complete address. Fails with FalloNavegador "CANCELED"
    // when nobody came back within `limiteS` seconds, with FalloNavegador of
    // another code when the browser cannot be opened, and with FalloConexion when
    // the port cannot be bound.
    QCoro::Task<QString> autenticar(QUrl abrir, QUrl retorno, int limiteS = 300);

    // How the browser is opened (the desktop's URL opener by default).
    Abridor abridor;
    // Called when the browser came back, to bring the window to the front.
    std::function<void()> alVolver;

    static QByteArray paginaLlegada();

Q_SIGNALS:
    void terminado();

private:
    QPointer<QObject> _espera;
};
