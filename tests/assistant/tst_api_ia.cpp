// The assistant's service operations against the scripted responder: requests
// byte for byte, the question's time limit and its late reply, wrong shapes.

#include "esperar.h"
#include "responder.h"
#include "service/api.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

// Each test gets a new responder and an `Api` bound to it, so request recordings and session state
// start fresh.
class TstApiIa : public QObject {
    Q_OBJECT
    std::unique_ptr<Responder> servicio;
    // The test owns this `Api` directly; it is not installed as the shared instance.
    std::unique_ptr<Api> api;
    // The number of times the `alExpirar` hook has run in the current test.
    int expiraciones = 0;

private Q_SLOTS:
    // The memory store already holds a token and a name, so `cargarSesion` restores a session
    // without a login request.
    void init()
    {
        servicio = std::make_unique<Responder>();
        auto almacen = std::make_shared<AlmacenMemoria>();
        almacen->datos.insert("token", "tok");
        almacen->datos.insert("nombre", "Ana");
        api = std::make_unique<Api>(servicio->base(), almacen);
        QVERIFY(esperar(api->cargarSesion()));
        expiraciones = 0;
        // The hook only counts calls. Tests can then tell whether a 401 was treated as an expired
        // session, without any navigation taking place.
        api->alExpirar = [this]() -> QCoro::Task<> {
            ++expiraciones;
            co_return;
        };
    }
    void cleanup()
    {
        // The `Api` is dropped before the responder it sends requests to.
        api.reset();
        servicio.reset();
    }

    // Missing area and conversation must be sent as JSON null and present ones as strings. Keys
    // must appear in the order mensaje, conversacion_id, area_id. The body is compared byte for
    // byte, so "ñ" must go out unescaped.
    void preguntaEnviaNulosYValores_data()
    {
        QTest::addColumn<std::optional<QString>>("area");
        QTest::addColumn<std::optional<QString>>("conversacion");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::newRow("nueva, todas las areas") << std::optional<QString>() << std::optional<QString>()
                                                << QByteArray(R"({"mensaje":"Hola ñ","conversacion_id":null,"area_id":null})");
        QTest::newRow("con area y conversacion") << std::optional<QString>("3") << std::optional<QString>("7")
                                                 << QByteArray(R"({"mensaje":"Hola ñ","conversacion_id":"7","area_id":"3"})");
    }
    void preguntaEnviaNulosYValores()
    {
        QFETCH(std::optional<QString>, area);
        QFETCH(std::optional<QString>, conversacion);
        // The reply has a numeric conversacion_id and an extra key; `preguntar` must hand back the
        // object with unknown keys kept.
        servicio->siempre("/api/ia/chat", 200, R"({"conversacion_id":5,"texto":"Sí","otro":true})");
        const QJsonObject r = esperar(api->preguntar(QStringLiteral("Hola ñ"), area, conversacion));
        QCOMPARE(r.value("texto").toString(), QStringLiteral("Sí"));
        QCOMPARE(r.value("otro").toBool(), true);
        // `value(0)` yields a default-constructed record when nothing reached the route, so the
        // checks below fail instead of indexing out of range.
        const PedidoGrabado p = servicio->pedidosA("/api/ia/chat").value(0);
        QCOMPARE(p.metodo, QByteArray("POST"));
        QTEST(p.cuerpo, "cuerpo");
        // The bearer token comes from the store filled in `init`.
        QCOMPARE(p.cabeceras.value("authorization"), QByteArray("Bearer tok"));
        QVERIFY(p.cabeceras.value("content-type").startsWith("application/json"));
    }

    // Past the limit the question fails at once; the request is not cancelled,
    // and its late reply, even a 401, changes nothing.
    void respuestaTardiaIgnorada_data()
    {
        // One row replies late with 401 and one with a normal answer; both must be ignored once
        // the limit has passed.
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::newRow("401 tardio") << 401 << QByteArray(R"({"error":"no"})");
        QTest::newRow("respuesta tardia") << 200 << QByteArray(R"({"conversacion_id":"1","texto":"tarde"})");
    }
    void respuestaTardiaIgnorada()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        // The limit is 300 ms and the reply waits 1200 ms. The question must fail near the limit,
        // and the 1100 ms check leaves margin below the reply's delay.
        api->limitePreguntaMs = 300;
        RespuestaGuion tarde;
        tarde.estado = estado;
        tarde.cuerpo = cuerpo;
        tarde.retrasoMs = 1200;
        servicio->siempre("/api/ia/chat", tarde);

        QElapsedTimer reloj;
        reloj.start();
        try {
            esperar(api->preguntar(QStringLiteral("¿Hola?"), std::nullopt, std::nullopt));
            QFAIL("la pregunta no falló");
        } catch (const ApiError &e) {
            // A timeout is reported with status 0 and is not an expired session.
            QCOMPARE(e.mensaje, QStringLiteral("La respuesta tardó demasiado. Intente de nuevo."));
            QCOMPARE(e.estado, qint64(0));
            QCOMPARE(e.expirada, false);
        }
        QVERIFY2(reloj.elapsed() < 1100, "esperó la respuesta en vez de rendirse");

        // The reply arrives and is dropped: the session stays, the hook never runs.
        QTest::qWait(1500);
        // A single recorded request shows that the timed-out question was not sent again.
        QCOMPARE(servicio->pedidosA("/api/ia/chat").size(), 1);
        QVERIFY(api->conectado());
        QCOMPARE(expiraciones, 0);

        // The next question works as usual.
        servicio->siempre("/api/ia/chat", 200, R"({"conversacion_id":"2","texto":"ok"})");
        // After the dropped reply, a new question on the same `Api` must work as usual.
        QCOMPARE(esperar(api->preguntar(QStringLiteral("otra"), std::nullopt, std::nullopt)).value("texto").toString(),
                 QStringLiteral("ok"));
    }

    // Within the limit a 401 is the usual expired session.
    void expiraATiempo()
    {
        // With the default limit, the 401 arrives in time.
        servicio->siempre("/api/ia/chat", 401, R"({"error":"no"})");
        try {
            esperar(api->preguntar(QStringLiteral("x"), std::nullopt, std::nullopt));
            QFAIL("no falló");
        } catch (const ApiError &e) {
            // The error is marked as an expired session.
            QVERIFY(e.expirada);
        }
        // The session is dropped immediately.
        QVERIFY(!api->conectado());
        // The hook is polled because it may run after `preguntar` has already thrown.
        QTRY_COMPARE(expiraciones, 1);
    }

    // Each row answers 200 with a body of the wrong shape for its operation: a non-object, a
    // non-list, or a list or field with the wrong element type. All of them must throw
    // `FalloRespuesta`.
    void formasEquivocadas_data()
    {
        QTest::addColumn<QByteArray>("ruta");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::newRow("pregunta: lista") << QByteArray("/api/ia/chat") << QByteArray("[]");
        QTest::newRow("pregunta: texto") << QByteArray("/api/ia/chat") << QByteArray(R"("hola")");
        QTest::newRow("pregunta: fuentes objeto") << QByteArray("/api/ia/chat") << QByteArray(R"({"fuentes":{}})");
        QTest::newRow("pregunta: creados texto") << QByteArray("/api/ia/chat") << QByteArray(R"({"creados":"a"})");
        QTest::newRow("pregunta: fuente numero") << QByteArray("/api/ia/chat") << QByteArray(R"({"fuentes":[1]})");
        QTest::newRow("conversaciones: objeto") << QByteArray("/api/ia/conversaciones") << QByteArray("{}");
        QTest::newRow("conversaciones: numeros") << QByteArray("/api/ia/conversaciones") << QByteArray("[1]");
        QTest::newRow("conversacion: mensajes objeto") << QByteArray("/api/ia/conversaciones/4")
                                                       << QByteArray(R"({"mensajes":{}})");
        QTest::newRow("conversacion: mensaje texto") << QByteArray("/api/ia/conversaciones/4")
                                                     << QByteArray(R"({"mensajes":["a"]})");
        QTest::newRow("conversacion: lista") << QByteArray("/api/ia/conversaciones/4") << QByteArray("[]");
    }
    void formasEquivocadas()
    {
        QFETCH(QByteArray, ruta);
        QFETCH(QByteArray, cuerpo);
        servicio->siempre(ruta, 200, cuerpo);
        // The lambda is called on the spot (see the trailing `()`). It picks the operation from
        // the route, and anything other than the two fixed routes goes to conversation 4.
        QVERIFY_THROWS_EXCEPTION(FalloRespuesta, [&] {
            if (ruta == "/api/ia/chat")
                esperar(api->preguntar(QStringLiteral("x"), std::nullopt, std::nullopt));
            else if (ruta == "/api/ia/conversaciones")
                esperar(api->conversaciones());
            else
                esperar(api->conversacion(QStringLiteral("4")));
        }());
    }

    // A missing "mensajes" is accepted. A numeric id inside the conversation list is also
    // accepted.
    void conversacionSinMensajes()
    {
        servicio->siempre("/api/ia/conversaciones/4", 200, R"({"id":"4"})");
        QCOMPARE(esperar(api->conversacion(QStringLiteral("4"))).value("id").toString(), QStringLiteral("4"));
        servicio->siempre("/api/ia/conversaciones", 200, R"([{"id":4,"titulo":"a"}])");
        QCOMPARE(esperar(api->conversaciones()).size(), 1);
    }

    void reporteEnviaSuCuerpo()
    {
        servicio->siempre("/api/ia/reportar", 200, R"({"ok":true})");
        // The report text is sent raw, Markdown included.
        esperar(api->reportarRespuesta(QStringLiteral("7"), QStringLiteral("**Texto** crudo"), QStringLiteral("privada")));
        // Key order in the body is conversacion_id, texto, motivo.
        QCOMPARE(servicio->pedidosA("/api/ia/reportar").value(0).cuerpo,
                 QByteArray(R"({"conversacion_id":"7","texto":"**Texto** crudo","motivo":"privada"})"));
    }
};

// These tests need no GUI application.
QTEST_GUILESS_MAIN(TstApiIa)
#include "tst_api_ia.moc"
