#include "platform/ingreso_navegador.h"
#include "service/fallos.h"

#include <QDesktopServices>
#include <QTcpSocket>
#include <QTimer>
#include <qcoro/qcorosignal.h>

namespace {
// One attempt: the listener, its time limit and what came back.
class Espera : public QObject {
    Q_OBJECT
public:
    QString direccion;
    bool llego = false;
    QTcpServer *servidor = nullptr;
    void cancelar()
    {
        servidor->close();
        Q_EMIT fin();
    }
Q_SIGNALS:
    void fin();
};
}

IngresoNavegador::IngresoNavegador(QObject *parent)
    : QObject(parent)
    , abridor([](const QUrl &u) { return QDesktopServices::openUrl(u); })
{
}

QByteArray IngresoNavegador::paginaLlegada()
{
    return QByteArrayLiteral(
        "<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Vexo</title>"
        "<style>html,body{height:100%;margin:0}body{display:flex;align-items:center;justify-content:center;"
        "font-family:sans-serif;text-align:center}</style></head><body><div><h1>Listo</h1>"
        "<p>Ya puede cerrar esta pesta&ntilde;a y volver a Vexo.</p></div></body></html>");
}

QCoro::Task<QString> IngresoNavegador::autenticar(QUrl abrir, QUrl retorno, int limiteS)
{
    // A listener left from an earlier attempt is closed first; that attempt then
    // ends as a cancellation.
    if (auto *anterior = qobject_cast<Espera *>(_espera.data()))
        anterior->cancelar();

    auto *espera = new Espera;
    auto *servidor = new QTcpServer(espera);
    espera->servidor = servidor;
    _espera = espera;
    const quint16 puerto = quint16(retorno.port());
    if (!servidor->listen(QHostAddress::LocalHost, puerto)) {
        const QString motivo = servidor->errorString();
        delete espera;
        throw FalloConexion(QStringLiteral("no se pudo abrir el puerto %1: %2").arg(puerto).arg(motivo));
    }

    auto cerrar = [espera, servidor] {
        if (servidor->isListening())
            servidor->close();
        Q_EMIT espera->fin();
    };
    QTimer::singleShot(std::chrono::seconds(limiteS), espera, cerrar);

    QObject::connect(servidor, &QTcpServer::newConnection, espera, [espera, servidor, puerto] {
        while (QTcpSocket *s = servidor->nextPendingConnection()) {
            s->setParent(nullptr);
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, espera, servidor, puerto] {
                QByteArray pedido = s->property("pedido").toByteArray() + s->readAll();
                s->setProperty("pedido", pedido);
                if (!pedido.contains("\r\n\r\n") && !pedido.contains("\n\n"))
                    return;
                if (espera->llego || !servidor->isListening()) {
                    s->disconnectFromHost();
                    return;
                }
                const QByteArray linea = pedido.left(pedido.indexOf('\n')).trimmed();
                const QList<QByteArray> partes = linea.split(' ');
                const QByteArray destino = partes.size() >= 2 ? partes.at(1) : QByteArray("/");
                const QByteArray cuerpo = IngresoNavegador::paginaLlegada();
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                         + QByteArray::number(cuerpo.size()) + "\r\nConnection: close\r\n\r\n" + cuerpo);
                s->flush();
                s->disconnectFromHost();
                espera->direccion = QStringLiteral("http://127.0.0.1:%1").arg(puerto) + QString::fromUtf8(destino);
                espera->llego = true;
                servidor->close();
                Q_EMIT espera->fin();
            });
        }
    });

    if (!abridor || !abridor(abrir)) {
        servidor->close();
        delete espera;
        throw FalloNavegador(QStringLiteral("ABRIR"), QStringLiteral("No se pudo abrir el navegador."));
    }

    co_await qCoro(espera, &Espera::fin);
    const bool llego = espera->llego;
    const QString direccion = espera->direccion;
    espera->deleteLater();
    if (!llego)
        throw FalloNavegador(QStringLiteral("CANCELED"), QStringLiteral("Inicio de sesión cancelado."));
    if (alVolver)
        alVolver();
    co_return direccion;
}

#include "ingreso_navegador.moc"
