/*
 * Performs a sign-in in the person's browser. autenticar listens on the local host at the return
 * address's port, opens the sign-in address through abridor, and waits until the browser comes
 * back to the return path or the time limit passes. One Espera holds an attempt's server, its
 * result and the fin signal that the coroutine awaits; starting a new attempt cancels a pending
 * one. On success it answers the browser with a closing page, calls alVolver and returns the
 * address rebuilt on 127.0.0.1.
 */
#include "platform/ingreso_navegador.h"
#include "platform/peticion_ingreso.h"
#include "service/fallos.h"

#include <QDesktopServices>
#include <QTcpSocket>
#include <QTimer>
#include <qcoro/qcorosignal.h>

namespace {
// How long one connection to the listener may take to send its request.
constexpr auto kPlazoConexion = std::chrono::seconds(10);

// Answers and closes; whatever else the connection sends is discarded.
void responder(QTcpSocket *s, const QByteArray &estado, const QByteArray &tipo, const QByteArray &cuerpo)
{
    // "respondida" makes later data on this socket be skipped, and clearing "pedido" frees the
    // head read so far.
    s->setProperty("respondida", true);
    s->setProperty("pedido", QVariant());
    s->write("HTTP/1.1 " + estado + "\r\nContent-Type: " + tipo + "\r\nContent-Length: " + QByteArray::number(cuerpo.size())
             + "\r\nConnection: close\r\n\r\n" + cuerpo);
    // disconnectFromHost sends the queued reply before closing, so the browser still receives it.
    s->disconnectFromHost();
}

// One attempt: the listener, its time limit and what came back.
class Espera : public QObject {
    Q_OBJECT
public:
    QString direccion;
    bool llego = false;
    // Created as a child of the Espera, so deleting the Espera also deletes the server.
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
    // Only the loopback interface is bound, so other machines cannot reach the listener.
    if (!servidor->listen(QHostAddress::LocalHost, puerto)) {
        const QString motivo = servidor->errorString();
        // Deleting the Espera also deletes its server; the caller gets the port and the system's
        // reason.
        delete espera;
        throw FalloConexion(QStringLiteral("no se pudo abrir el puerto %1: %2").arg(puerto).arg(motivo));
    }

    auto cerrar = [espera, servidor] {
        if (servidor->isListening())
            servidor->close();
        Q_EMIT espera->fin();
    };
    // The timer uses the Espera as its context, so it never fires once that object is gone. When
    // it does fire, the wait ends with llego still false, which becomes a cancellation.
    QTimer::singleShot(std::chrono::seconds(limiteS), espera, cerrar);

    // Only a GET of the return path ends the wait; anything else that reaches
    // the port (a favicon, a probe) is answered and the wait goes on. Each
    // connection holds at most one capped head, and only for kPlazoConexion.
    const QByteArray rutaRetorno = retorno.path(QUrl::FullyEncoded).toLatin1();
    QPointer<Espera> vivo(espera);
    QObject::connect(servidor, &QTcpServer::newConnection, espera, [vivo, servidor, puerto, rutaRetorno] {
        while (QTcpSocket *s = servidor->nextPendingConnection()) {
            // The socket is detached from the server, so closing or deleting the server leaves
            // replies in flight alone. Each socket deletes itself on disconnect or when its own
            // timer fires.
            s->setParent(nullptr);
            // Capping the buffer one byte past the limit lets an oversized head be noticed without
            // reading more of it.
            s->setReadBufferSize(kCabeceraMaximaIngreso + 1);
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QTimer::singleShot(kPlazoConexion, s, [s] {
                s->abort();
                s->deleteLater();
            });
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, vivo, puerto, rutaRetorno] {
                if (s->property("respondida").toBool()) {
                    s->skip(s->bytesAvailable());
                    return;
                }
                QByteArray pedido = s->property("pedido").toByteArray();
                // The head builds up across readyRead calls in the socket's "pedido" property, and
                // it never grows past the cap plus one byte.
                pedido += s->read(kCabeceraMaximaIngreso + 1 - pedido.size());
                s->setProperty("pedido", pedido);
                const PeticionIngreso p = leerPeticionIngreso(pedido);
                switch (p.estado) {
                case PeticionIngreso::Estado::Incompleta:
                    return;
                case PeticionIngreso::Estado::Grande:
                    return responder(s, "431 Request Header Fields Too Large", "text/plain; charset=utf-8",
                                     "Solicitud demasiado grande.");
                case PeticionIngreso::Estado::Invalida:
                    return responder(s, "400 Bad Request", "text/plain; charset=utf-8", "Solicitud no válida.");
                case PeticionIngreso::Estado::Lista:
                    break;
                }
                // The path is checked before the method: a POST to another path gets 404, while a
                // POST to the return path gets 405.
                if (p.ruta != rutaRetorno)
                    return responder(s, "404 Not Found", "text/plain; charset=utf-8", "No encontrado.");
                if (p.metodo != "GET")
                    return responder(s, "405 Method Not Allowed", "text/plain; charset=utf-8", "Método no permitido.");
                // A second valid return after success, or a return after a time-out or
                // cancellation, is dropped without an answer.
                if (!vivo || vivo->llego || !vivo->servidor->isListening()) {
                    s->abort();
                    s->deleteLater();
                    return;
                }
                responder(s, "200 OK", "text/html; charset=utf-8", IngresoNavegador::paginaLlegada());
                vivo->direccion = QStringLiteral("http://127.0.0.1:%1").arg(puerto) + QString::fromLatin1(p.destino);
                vivo->llego = true;
                vivo->servidor->close();
                Q_EMIT vivo->fin();
            });
        }
    });

    // The browser is opened only after the server listens and its handler is connected, so an
    // immediate return is not missed.
    if (!abridor || !abridor(abrir)) {
        servidor->close();
        delete espera;
        throw FalloNavegador(QStringLiteral("ABRIR"), QStringLiteral("No se pudo abrir el navegador."));
    }

    co_await qCoro(espera, &Espera::fin);
    // The result is copied out before deleteLater schedules the Espera's deletion.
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
