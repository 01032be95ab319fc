/*
 * Each accepted socket gets its own buffer, which readyRead extends. _atender takes complete
 * requests off the front of that buffer, records each in pedidos before asking guion for the
 * answer, and then writes that answer. Because guion is a public member, a test can swap the
 * script between requests. pedidos grows in arrival order and is never cleared here.
 */
#pragma once
// A tiny scripted HTTP/1.1 responder on 127.0.0.1: it records every request as
// received (raw bytes included) and answers each with what the test's script
// returns for it. Keep-alive connections and bodies with Content-Length are
// understood, which is all the service client sends.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>

class Responder {
public:
    struct Pedido {
        QByteArray crudo;   // request line, headers and body, byte for byte
        QByteArray linea;   // "GET /api/files HTTP/1.1"
        QByteArray metodo;
        QByteArray ruta;    // path with its query, as sent
        QList<QPair<QByteArray, QByteArray>> cabeceras;
        QByteArray cuerpo;

        // The first header whose name matches in any case wins. An absent header gives an empty
        // array, so use tiene to tell it apart from a header that is present but empty.
        QByteArray cabecera(const QByteArray &nombre) const
        {
            for (const auto &[n, v] : cabeceras) {
                if (n.compare(nombre, Qt::CaseInsensitive) == 0)
                    return v;
            }
            return {};
        }
        bool tiene(const QByteArray &nombre) const
        {
            for (const auto &par : cabeceras) {
                if (par.first.compare(nombre, Qt::CaseInsensitive) == 0)
                    return true;
            }
            return false;
        }
    };

    struct Guion {
        int estado = 200;
        QByteArray cuerpo;
        QList<QPair<QByteArray, QByteArray>> cabeceras;
        bool cortar = false; // close the connection without answering
        qsizetype cortarEn = -1; // close it after this many bytes of the body
    };

    static Guion json(int estado, const QByteArray &cuerpo)
    {
        return {estado, cuerpo, {{"Content-Type", "application/json"}}};
    }
    static Guion redirigir(const QByteArray &ubicacion)
    {
        // A 302 that still carries a JSON body, so a client that does not follow the redirect has
        // something to parse.
        return {302, "{\"ok\":true}", {{"Content-Type", "application/json"}, {"Location", ubicacion}}};
    }

    // The script; by default every request gets 200 with an empty JSON list.
    std::function<Guion(const Pedido &)> guion = [](const Pedido &) { return json(200, "[]"); };
    QList<Pedido> pedidos;

    Responder()
    {
        // Port 0 lets the system pick a free port; base() and puerto() report the one chosen.
        _servidor->listen(QHostAddress::LocalHost, 0);
        QObject::connect(_servidor.get(), &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = _servidor->nextPendingConnection()) {
                // The buffer is shared with the readyRead handler so that a request split over
                // several reads builds up across calls. It goes away with the handler when the
                // socket, the connection's context, is deleted.
                auto bufer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, bufer] {
                    bufer->append(s->readAll());
                    _atender(s, *bufer);
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_servidor->serverPort()); }
    quint16 puerto() const { return _servidor->serverPort(); }
    // Precondition: at least one request has arrived, since last() on an empty list is not
    // allowed.
    const Pedido &ultimo() const { return pedidos.last(); }

private:
    void _atender(QTcpSocket *s, QByteArray &bufer)
    {
        // This loops so that several requests arriving in one read are each answered in turn.
        while (true) {
            const qsizetype fin = bufer.indexOf("\r\n\r\n");
            if (fin < 0)
                return;
            Pedido p;
            // Splitting on '\n' and trimming each line removes the '\r' of CRLF line endings.
            const QList<QByteArray> lineas = bufer.left(fin).split('\n');
            p.linea = lineas.value(0).trimmed();
            const QList<QByteArray> partes = p.linea.split(' ');
            p.metodo = partes.value(0);
            p.ruta = partes.value(1);
            qsizetype largo = 0;
            // Index 0 is the request line. A line with no colon, or one that starts with a colon,
            // is skipped.
            for (qsizetype k = 1; k < lineas.size(); ++k) {
                const QByteArray l = lineas.at(k).trimmed();
                const qsizetype dos = l.indexOf(':');
                if (dos <= 0)
                    continue;
                const QByteArray nombre = l.left(dos).trimmed();
                const QByteArray valor = l.mid(dos + 1).trimmed();
                p.cabeceras.append({nombre, valor});
                if (nombre.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    largo = valor.toLongLong();
            }
            // Example: if the header block ends at 40 and Content-Length is 10, the request is
            // complete only once 54 bytes (40 + 4 + 10) are buffered.
            if (bufer.size() < fin + 4 + largo)
                return; // the body is still coming
            p.cuerpo = bufer.mid(fin + 4, largo);
            p.crudo = bufer.left(fin + 4 + largo);
            // The consumed request is removed so the next pass of the loop starts at the following
            // request.
            bufer.remove(0, fin + 4 + largo);
            // The request is recorded before the script runs, so it is logged even when the script
            // cuts the connection.
            pedidos.append(p);

            const Guion g = guion(p);
            if (g.cortar) {
                // The abort drops the connection at once, and returning ends the loop, so any
                // requests still buffered are never answered.
                s->abort();
                return;
            }
            QByteArray respuesta = "HTTP/1.1 " + QByteArray::number(g.estado) + " Guion\r\n";
            for (const auto &[n, v] : g.cabeceras)
                respuesta += n + ": " + v + "\r\n";
            // Content-Length gives the full body size even when cortarEn truncates it. With a
            // 100-byte body and cortarEn 10, the client is promised 100 bytes, gets 10, and then
            // the connection closes.
            respuesta += "Content-Length: " + QByteArray::number(g.cuerpo.size()) + "\r\n\r\n";
            if (g.cortarEn >= 0) {
                s->write(respuesta + g.cuerpo.left(g.cortarEn));
                s->disconnectFromHost();
                return;
            }
            s->write(respuesta + g.cuerpo);
        }
    }

    std::unique_ptr<QTcpServer> _servidor = std::make_unique<QTcpServer>();
};
