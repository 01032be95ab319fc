#pragma once
// A scripted HTTP responder on 127.0.0.1 for protocol tests: it records each
// raw request and answers with the reply scripted for its path (or holds the
// connection open, to test time limits).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

struct PedidoGrabado {
    QByteArray metodo;
    QByteArray destino;            // path and query, as sent
    QMap<QByteArray, QByteArray> cabeceras; // names in lower case
    QByteArray cuerpo;
    QByteArray crudo;              // the whole request as received
    QByteArray ruta() const { return destino.left(destino.indexOf('?') < 0 ? destino.size() : destino.indexOf('?')); }
};

struct RespuestaGuion {
    int estado = 200;
    QByteArray tipo = "application/json";
    QByteArray cuerpo;
    QList<QPair<QByteArray, QByteArray>> cabeceras;
    bool colgar = false;           // never answer
    bool trozos = false;           // "Transfer-Encoding: chunked" instead of Content-Length
    qsizetype cortarEn = -1;       // close the connection after this many bytes of the body as sent
    qsizetype retener = -1;        // send only this many bytes of the body, then hold the connection
    int retrasoMs = 0;             // answer this late
    int goteoMs = 0;               // send the headers, then the body one byte every goteoMs
};

class Responder : public QObject {
public:
    Responder()
    {
        _servidor.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_servidor, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = _servidor.nextPendingConnection()) {
                if (_porTanda > 0) {
                    // Reads at most one batch per tick, so what the client sends waits in the buffers.
                    s->setReadBufferSize(_porTanda);
                    s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(_porTanda));
                    auto *tic = new QTimer(s);
                    QObject::connect(tic, &QTimer::timeout, s, [this, s] { _leer(s); });
                    tic->start(_cadaMs);
                } else {
                    QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { _leer(s); });
                }
            }
        });
    }

    // Reads requests slowly: at most `bytes` every `cadaMs` (for connections accepted from now on).
    void leerDespacio(qsizetype bytes, int cadaMs)
    {
        _porTanda = bytes;
        _cadaMs = cadaMs;
    }

    // Called for each request as it is recorded, before its reply is chosen (a test may script anew).
    std::function<void(const PedidoGrabado &)> alPedir;

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_servidor.serverPort()); }

    // Every request to `ruta` gets this reply (the last one scripted wins).
    void siempre(const QByteArray &ruta, RespuestaGuion r) { _guion[ruta] = std::move(r); }
    void siempre(const QByteArray &ruta, int estado, const QByteArray &cuerpo, const QByteArray &tipo = "application/json")
    {
        RespuestaGuion r;
        r.estado = estado;
        r.cuerpo = cuerpo;
        r.tipo = tipo;
        _guion[ruta] = r;
    }

    QList<PedidoGrabado> pedidos;
    QList<PedidoGrabado> pedidosA(const QByteArray &ruta) const
    {
        QList<PedidoGrabado> l;
        for (const auto &p : pedidos)
            if (p.ruta() == ruta)
                l.append(p);
        return l;
    }

private:
    void _leer(QTcpSocket *s)
    {
        // Kept per connection and appended to in place: a large body arrives in many reads.
        if (!_buffers.contains(s))
            QObject::connect(s, &QObject::destroyed, this, [this, s] { _buffers.remove(s); });
        QByteArray &buf = _buffers[s];
        buf += _porTanda > 0 ? s->read(_porTanda) : s->readAll();
        while (true) {
            const qsizetype fin = buf.indexOf("\r\n\r\n");
            if (fin < 0)
                break;
            PedidoGrabado p;
            const QList<QByteArray> lineas = buf.left(fin).split('\n');
            const QList<QByteArray> primera = lineas.value(0).trimmed().split(' ');
            p.metodo = primera.value(0);
            p.destino = primera.value(1);
            for (qsizetype k = 1; k < lineas.size(); ++k) {
                const QByteArray l = lineas.at(k).trimmed();
                const qsizetype dp = l.indexOf(':');
                if (dp > 0)
                    p.cabeceras[l.left(dp).trimmed().toLower()] = l.mid(dp + 1).trimmed();
            }
            const qsizetype largo = p.cabeceras.value("content-length", "0").toLongLong();
            if (buf.size() < fin + 4 + largo)
                break;
            p.cuerpo = buf.mid(fin + 4, largo);
            p.crudo = buf.left(fin + 4 + largo);
            buf = buf.mid(fin + 4 + largo);
            pedidos.append(p);
            if (alPedir)
                alPedir(p);
            const RespuestaGuion r = _guion.value(p.ruta(), RespuestaGuion{404, "application/json", "{\"error\":\"no hay guion\"}", {}, false});
            if (r.colgar)
                continue;
            QByteArray salida = "HTTP/1.1 " + QByteArray::number(r.estado) + " X\r\nContent-Type: " + r.tipo + "\r\n"
                + (r.trozos ? QByteArray("Transfer-Encoding: chunked") : "Content-Length: " + QByteArray::number(r.cuerpo.size()))
                + "\r\n";
            for (const auto &[n, v] : r.cabeceras)
                salida += n + ": " + v + "\r\n";
            QByteArray cuerpo = r.cuerpo;
            if (r.trozos) {
                // One chunk per 4 bytes, then the last (empty) chunk.
                cuerpo.clear();
                for (qsizetype k = 0; k < r.cuerpo.size(); k += 4)
                    cuerpo += QByteArray::number(qMin<qsizetype>(4, r.cuerpo.size() - k), 16) + "\r\n" + r.cuerpo.mid(k, 4) + "\r\n";
                cuerpo += "0\r\n\r\n";
            }
            salida += "\r\n";
            if (r.goteoMs > 0) {
                s->write(salida);
                auto *gota = new QTimer(s);
                QObject::connect(gota, &QTimer::timeout, s, [s, gota, resto = cuerpo]() mutable {
                    if (resto.isEmpty()) {
                        gota->deleteLater();
                        return;
                    }
                    s->write(resto.left(1));
                    resto.remove(0, 1);
                });
                gota->start(r.goteoMs);
                continue;
            }
            if (r.cortarEn >= 0) {
                // The headers and part of the body, then the connection breaks.
                s->write(salida + cuerpo.left(r.cortarEn));
                s->disconnectFromHost();
                return;
            }
            salida += r.retener < 0 ? cuerpo : cuerpo.left(r.retener);
            if (r.retrasoMs > 0)
                QTimer::singleShot(r.retrasoMs, s, [s, salida] { s->write(salida); });
            else
                s->write(salida);
        }
    }

    QHash<QTcpSocket *, QByteArray> _buffers; // before the server: its sockets leave it as they go
    QTcpServer _servidor;
    QHash<QByteArray, RespuestaGuion> _guion;
    qsizetype _porTanda = 0;
    int _cadaMs = 0;
};
