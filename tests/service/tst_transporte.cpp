// The client's transport against a scripted responder: the session token never
// leaves the service's origin through a redirect, and a request that stops
// moving ends as a connection failure while one that keeps moving is never cut.

#include "responder.h"
#include "service/api.h"

#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include "esperar.h"

namespace {
const QByteArray kLista = R"([{"id":"1","name":"a.txt","type":"file"}])";
}

class TstTransporte : public QObject {
    Q_OBJECT
    std::unique_ptr<Responder> srv;
    std::unique_ptr<Api> api;
    QTemporaryDir dir;

    // Ends whatever is still waiting after 20 s, so a request that would never
    // end fails the test instead of hanging it; true when it had to.
    std::unique_ptr<QTimer> vigia;
    bool vigiaActuo = false;

    QString archivo(const QString &nombre, qsizetype bytes)
    {
        QFile f(dir.filePath(nombre));
        if (!f.open(QIODevice::WriteOnly))
            return {};
        const QByteArray bloque(1 << 20, 'v');
        for (qsizetype hecho = 0; hecho < bytes; hecho += bloque.size())
            f.write(bloque.left(qMin<qsizetype>(bloque.size(), bytes - hecho)));
        return f.fileName();
    }

private Q_SLOTS:
    void init()
    {
        srv = std::make_unique<Responder>();
        auto almacen = std::make_shared<AlmacenMemoria>();
        almacen->datos.insert(QStringLiteral("token"), QStringLiteral("secreto"));
        api = std::make_unique<Api>(srv->base(), almacen);
        QVERIFY(esperar(api->cargarSesion()));
        vigiaActuo = false;
        vigia = std::make_unique<QTimer>();
        vigia->setSingleShot(true);
        connect(vigia.get(), &QTimer::timeout, this, [this] {
            vigiaActuo = true;
            for (QNetworkReply *r : api->red().findChildren<QNetworkReply *>())
                r->abort();
        });
        vigia->start(20000);
    }
    void cleanup()
    {
        vigia.reset();
        api.reset();
        srv.reset();
    }

    // A redirect is followed only within the base URL's origin; to another
    // host, port or scheme it is refused as a malformed reply and nothing, the
    // token least of all, reaches the other origin.
    void redireccionFueraDelOrigen_data()
    {
        QTest::addColumn<QString>("operacion");
        QTest::addColumn<QString>("destino"); // %1: this port, %2: another responder's port
        QTest::addColumn<bool>("seSigue");
        QTest::newRow("mismo origen, ruta relativa") << "listar" << "/destino" << true;
        QTest::newRow("mismo origen, dirección completa") << "listar" << "http://127.0.0.1:%1/destino" << true;
        QTest::newRow("otro puerto") << "listar" << "http://127.0.0.1:%2/destino" << false;
        QTest::newRow("otro nombre del mismo equipo") << "listar" << "http://localhost:%1/destino" << false;
        QTest::newRow("otro esquema") << "listar" << "https://127.0.0.1:%2/destino" << false;
        QTest::newRow("subida a otro puerto") << "subir" << "http://127.0.0.1:%2/destino" << false;
    }
    void redireccionFueraDelOrigen()
    {
        QFETCH(QString, operacion);
        QFETCH(QString, destino);
        QFETCH(bool, seSigue);
        Responder otro;
        const QString puerto = srv->base().section(QLatin1Char(':'), -1);
        const QString otroPuerto = otro.base().section(QLatin1Char(':'), -1);
        RespuestaGuion redirige;
        redirige.estado = 302;
        redirige.cabeceras = {{"Location", QString(destino).replace(QLatin1String("%1"), puerto).replace(QLatin1String("%2"), otroPuerto).toUtf8()}};
        srv->siempre("/api/files", redirige);
        srv->siempre("/api/files/upload", redirige);
        for (Responder *r : {srv.get(), &otro})
            r->siempre("/destino", 200, operacion == QLatin1String("listar") ? kLista : QByteArray(R"({"id":"9"})"));

        auto pedir = [&] {
            if (operacion == QLatin1String("listar"))
                esperar(api->listar(std::nullopt));
            else
                esperar(api->subir(std::nullopt, ArchivoElegido{QStringLiteral("a.txt"), {}, "hola"}));
        };
        if (seSigue) {
            pedir();
            const QList<PedidoGrabado> llegados = srv->pedidosA("/destino");
            QCOMPARE(llegados.size(), 1);
            QCOMPARE(llegados.first().cabeceras.value("authorization"), QByteArray("Bearer secreto"));
        } else {
            QVERIFY_THROWS_EXCEPTION(FalloRespuesta, pedir());
            QVERIFY(srv->pedidosA("/destino").isEmpty());
            QVERIFY(otro.pedidos.isEmpty());
        }
        QVERIFY(api->conectado());
    }

    // Accepted and then silent, headers without their body, a body that stops
    // half way, a drip slower than the limit: each ends as a connection failure.
    void sinMovimientoEsFalloDeConexion_data()
    {
        QTest::addColumn<bool>("colgar");
        QTest::addColumn<int>("retener");
        QTest::addColumn<int>("goteoMs");
        QTest::newRow("acepta y calla") << true << -1 << 0;
        QTest::newRow("cabeceras y nada más") << false << 0 << 0;
        QTest::newRow("cuerpo a medias") << false << 10 << 0;
        QTest::newRow("goteo más lento que el límite") << false << -1 << 1500;
    }
    void sinMovimientoEsFalloDeConexion()
    {
        QFETCH(bool, colgar);
        QFETCH(int, retener);
        QFETCH(int, goteoMs);
        RespuestaGuion r;
        r.cuerpo = kLista;
        r.colgar = colgar;
        r.retener = retener;
        r.goteoMs = goteoMs;
        srv->siempre("/api/files", r);
        api->limiteQuietoMs = 400;
        QVERIFY_THROWS_EXCEPTION(FalloConexion, esperar(api->listar(std::nullopt)));
        QVERIFY(!vigiaActuo);
    }

    // A reply dripping a byte at a time for longer than the limit finishes.
    // The limit stays many times the gap between bytes, so a loaded machine
    // that stalls the test for a moment does not pass for a stalled service.
    void goteoMasRapidoQueElLimite()
    {
        api->limiteQuietoMs = 1200;
        RespuestaGuion goteo;
        goteo.cuerpo = kLista;
        goteo.goteoMs = 50;
        srv->siempre("/api/files", goteo);
        QCOMPARE(esperar(api->listar(std::nullopt)).size(), 1);
        QVERIFY(!vigiaActuo);
    }

    // So does an upload of many megabytes that the service reads slowly: the
    // bytes going out count as movement.
    void subidaLentaQueAvanza()
    {
        api->limiteQuietoMs = 1200;
        srv->leerDespacio(128 * 1024, 20);
        srv->siempre("/api/files/upload", 200, R"({"id":"7"})");
        const QString grande = archivo(QStringLiteral("grande.bin"), 24 << 20);
        QElapsedTimer reloj;
        reloj.start();
        QCOMPARE(esperar(api->subirRuta(std::nullopt, grande, QStringLiteral("grande.bin"))), QStringLiteral("7"));
        QVERIFY2(reloj.elapsed() > 2 * api->limiteQuietoMs, "the upload was not slow enough to show anything");
        QVERIFY(!vigiaActuo);
    }
};

QTEST_GUILESS_MAIN(TstTransporte)
#include "tst_transporte.moc"
