// The client core against a scripted responder: reply mapping, session expiry,
// preference reconciliation, company, sign-out and password sign-in.

#include "responder.h"
#include "service/api.h"

#include <QJsonDocument>
#include <QTest>
#include "esperar.h"

namespace {
// Runs f and returns the ApiError it throws. If nothing is thrown, it returns the marker "<sin
// error>" with status -1, so every comparison fails visibly. Exceptions of other types propagate.
template <typename F>
ApiError errorDe(F &&f)
{
    try {
        f();
    } catch (const ApiError &e) {
        return e;
    }
    return ApiError(QStringLiteral("<sin error>"), -1);
}
}

class TstApiCore : public QObject {
    Q_OBJECT
    std::unique_ptr<Responder> srv;
    // The in-memory store lets tests read and seed its datos object directly.
    std::shared_ptr<AlmacenMemoria> almacen;
    std::unique_ptr<Api> api;

    // Sends an authenticated GET and passes the reply through _json. _json turns it into a JSON
    // value or throws ApiError.
    QJsonValue pedirJson(const QByteArray &ruta)
    {
        return api->_json(esperar(api->_pedir("GET", QString::fromLatin1(ruta), {}, api->_auth())));
    }

private Q_SLOTS:
    void init()
    {
        // Responder, store and client are rebuilt per test, so scripts, recorded requests and
        // session state do not leak between tests.
        srv = std::make_unique<Responder>();
        almacen = std::make_shared<AlmacenMemoria>();
        api = std::make_unique<Api>(srv->base(), almacen);
    }

    void mapeoDeErrores_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("tipo");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("mensaje");
        // "error" wins over "message" when both are present.
        QTest::newRow("error antes que message") << 400 << QByteArray("application/json") << QByteArray(R"({"error":"X","message":"Y"})") << "X";
        // A null "error" falls back to "message".
        QTest::newRow("error nulo, message") << 400 << QByteArray("application/json") << QByteArray(R"({"error":null,"message":"Y"})") << "Y";
        // An empty or non-object body gives the generic text with the status code.
        QTest::newRow("cuerpo vacío") << 400 << QByteArray("application/json") << QByteArray() << "Error del servidor (400)";
        QTest::newRow("arreglo") << 400 << QByteArray("application/json") << QByteArray(R"(["X"])") << "Error del servidor (400)";
        // An HTML error page is never shown. The generic text is used.
        QTest::newRow("html 500") << 500 << QByteArray("text/html") << QByteArray("<html><b>boom</b></html>") << "Error del servidor (500)";
        // A numeric "error" is turned into its text, "12".
        QTest::newRow("error numérico") << 422 << QByteArray("application/json") << QByteArray(R"({"error":12})") << "12";
        // JSON with no charset is decoded as UTF-8, so the two bytes C3 A9 become "é".
        QTest::newRow("json sin charset es utf-8") << 400 << QByteArray("application/json") << QByteArray("{\"error\":\"caf\xc3\xa9\"}") << "café";
        // Text with no charset is decoded as Latin-1, so the single byte E9 is "é".
        QTest::newRow("texto sin charset es latin-1") << 400 << QByteArray("text/plain") << QByteArray("{\"error\":\"caf\xe9\"}") << "café";
        // A declared charset overrides both defaults.
        QTest::newRow("charset declarado") << 409 << QByteArray("application/json; charset=ISO-8859-1") << QByteArray("{\"error\":\"a\xf1o\"}") << "año";
    }
    void mapeoDeErrores()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, tipo);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, mensaje);
        srv->siempre("/x", estado, cuerpo, tipo);
        const ApiError e = errorDe([&] { pedirJson("/x"); });
        QCOMPARE(e.mensaje, mensaje);
        // The reply's status is kept, and a non-401 never marks the session expired.
        QCOMPARE(e.estado, qint64(estado));
        QVERIFY(!e.expirada);
    }

    void exitosYRedirecciones()
    {
        // A top-level scalar body is accepted: 42 comes back as the number 42.
        srv->siempre("/escalar", 200, "42");
        QCOMPARE(pedirJson("/escalar").toInt(), 42);
        srv->siempre("/vacio", 204, "");
        // A 204 with no body yields undefined rather than an error.
        QVERIFY(pedirJson("/vacio").isUndefined());
        RespuestaGuion r;
        r.estado = 302;
        r.cabeceras = {{"Location", "http://127.0.0.1:1/otro"}};
        srv->siempre("/movido", r);
        // With the last argument false, the 302 comes back as is instead of leading to its
        // Location. _json gives undefined for it.
        const Respuesta resp = esperar(api->_pedir("GET", QStringLiteral("/movido"), {}, api->_auth(), {}, false));
        QCOMPARE(resp.estado, 302);
        QVERIFY(api->_json(resp).isUndefined());
    }

    void sinConexionNoEsApiError()
    {
        // Nothing answers at port 1. A refused connection raises FalloConexion, which is distinct
        // from ApiError.
        Api lejos(QStringLiteral("http://127.0.0.1:1"), almacen);
        QVERIFY_THROWS_EXCEPTION(FalloConexion, esperar(lejos._pedir("GET", QStringLiteral("/api/user"))));
    }

    // A connection that breaks after the headers loses the reply, whatever
    // its status: the part that came is never taken for the whole.
    void cuerpoCortadoEsFalloDeConexion_data()
    {
        // cortarEn is the byte offset where the responder drops the connection, and -1 means
        // never. trozos sends the body chunked.
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("trozos");
        QTest::addColumn<int>("cortarEn");
        QTest::addColumn<bool>("cortado");
        QTest::newRow("largo declarado, entero") << 200 << false << -1 << false;
        QTest::newRow("largo declarado, corto") << 200 << false << 9 << true;
        QTest::newRow("por trozos, entero") << 200 << true << -1 << false;
        QTest::newRow("por trozos, sin el último") << 200 << true << 30 << true;
        // Even a service error with a cut body becomes a connection failure, not an ApiError.
        QTest::newRow("error del servicio, corto") << 400 << false << 5 << true;
    }
    void cuerpoCortadoEsFalloDeConexion()
    {
        QFETCH(int, estado);
        QFETCH(bool, trozos);
        QFETCH(int, cortarEn);
        QFETCH(bool, cortado);
        RespuestaGuion r;
        r.estado = estado;
        // The full body lists two files, so an uncut reply gives listar two entries.
        r.cuerpo = estado == 200 ? R"([{"id":"1","name":"a.txt","type":"file"},{"id":"2","name":"b.txt","type":"file"}])"
                                 : R"({"error":"No se pudo."})";
        r.trozos = trozos;
        r.cortarEn = cortarEn;
        srv->siempre("/api/files", r);
        if (cortado) {
            QVERIFY_THROWS_EXCEPTION(FalloConexion, esperar(api->listar(std::nullopt)));
            return;
        }
        QCOMPARE(esperar(api->listar(std::nullopt)).size(), 2);
    }

    void baseInsegura_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("aceptada");
        // https is accepted for any host.
        QTest::newRow("https") << "https://vexo.example" << true;
        QTest::newRow("loopback v4") << "http://127.0.0.1:8750" << true;
        QTest::newRow("localhost") << "http://localhost:8750" << true;
        QTest::newRow("loopback v6") << "http://[::1]:8750" << true;
        // Plain http to a remote or private address makes comprobarBase throw
        // std::invalid_argument.
        QTest::newRow("http remoto") << "http://vexo.example" << false;
        QTest::newRow("http privado") << "http://192.168.1.5" << false;
    }
    void baseInsegura()
    {
        QFETCH(QString, base);
        QFETCH(bool, aceptada);
        bool ok = true;
        try {
            Api::comprobarBase(base);
        } catch (const std::invalid_argument &) {
            ok = false;
        }
        QCOMPARE(ok, aceptada);
    }

    void dos401CorrenElGanchoUnaVez()
    {
        // The seeded store holds token, name and a preference, and cargarSesion signs in from it.
        esperar(almacen->escribir(QStringLiteral("token"), QStringLiteral("T1")));
        esperar(almacen->escribir(QStringLiteral("nombre"), QStringLiteral("Ana")));
        esperar(almacen->escribir(QStringLiteral("pref_sync"), QStringLiteral("1")));
        QVERIFY(esperar(api->cargarSesion()));
        int ganchos = 0;
        // The hook only counts its runs.
        api->alExpirar = [&]() -> QCoro::Task<> {
            ++ganchos;
            co_return;
        };
        srv->siempre("/api/files", 401, R"({"error":"no"})");
        // Both requests start before either is awaited, so their 401 replies arrive together.
        auto a = api->_pedir("GET", QStringLiteral("/api/files"), {}, api->_auth());
        auto b = api->_pedir("GET", QStringLiteral("/api/files"), {}, api->_auth());
        const Respuesta ra = esperar(std::move(a));
        const Respuesta rb = esperar(std::move(b));
        for (const Respuesta *r : {&ra, &rb}) {
            const ApiError e = errorDe([&] { api->_json(*r); });
            // An expired session reports status 0, not 401, with its own message and expirada set.
            QCOMPARE(e.mensaje, QStringLiteral("Su sesión expiró. Inicie sesión de nuevo."));
            QCOMPARE(e.estado, qint64(0));
            QVERIFY(e.expirada);
        }
        // Two 401 replies run the hook only once. It is retried because the hook runs after the
        // replies are mapped.
        QTRY_COMPARE(ganchos, 1);
        QVERIFY(!api->conectado());
        QCOMPARE(api->nombre(), QString());
        // Expiry removes token and name but keeps the preference.
        QTRY_VERIFY(!almacen->datos.contains(QStringLiteral("token")));
        QVERIFY(!almacen->datos.contains(QStringLiteral("nombre")));
        QCOMPARE(almacen->datos.value(QStringLiteral("pref_sync")).toString(), QStringLiteral("1")); // kept
    }

    void un401DeUnaSesionAnteriorNoTocaLaNueva()
    {
        srv->siempre("/api/user", 200, R"({"id":"7"})");
        srv->siempre("/api/auth/login", 200, R"({"token":"NUEVO","user":{"name":"Ana"}})");
        // Stores the old token directly, as a previous sign-in would.
        esperar(api->_guardar(QStringLiteral("VIEJO"), QStringLiteral("Ana")));
        int ganchos = 0;
        api->alExpirar = [&]() -> QCoro::Task<> {
            ++ganchos;
            co_return;
        };
        // A reply produced with the old token arrives after the new sign-in.
        Respuesta vieja;
        vieja.estado = 401;
        // autorizacion is the header the reply was produced with. It no longer matches the current
        // token after the new sign-in.
        vieja.autorizacion = "Bearer VIEJO";
        // Replaces the session with token NUEVO.
        esperar(api->login(QStringLiteral("ana"), QStringLiteral("x")));
        const QJsonObject antes = almacen->datos;
        const ApiError e = errorDe([&] { api->_json(vieja); });
        QVERIFY(e.expirada);
        QCOMPARE(api->token(), std::optional<QString>(QStringLiteral("NUEVO")));
        // Gives any hook or store change time to run before checking that none did.
        QTest::qWait(50);
        QCOMPARE(ganchos, 0);
        // The store is byte for byte as the new sign-in left it.
        QCOMPARE(almacen->datos, antes);
    }

    void reconciliacionDePreferencias_data()
    {
        // A numeric id 7 matches the stored "7", and _id counts like id. A different person drops
        // the sync and AI preferences. No answer drops them too and removes "persona".
        QTest::addColumn<QByteArray>("usuario"); // reply of /api/user; empty: never answers
        QTest::addColumn<bool>("conserva");
        QTest::addColumn<QString>("persona");
        QTest::newRow("misma persona") << QByteArray(R"({"id":7,"name":"Ana"})") << true << "7";
        QTest::newRow("_id de la misma persona") << QByteArray(R"({"_id":"7"})") << true << "7";
        QTest::newRow("otra persona") << QByteArray(R"({"id":"8"})") << false << "8";
        QTest::newRow("sin respuesta") << QByteArray() << false << QString();
    }
    void reconciliacionDePreferencias()
    {
        QFETCH(QByteArray, usuario);
        QFETCH(bool, conserva);
        QFETCH(QString, persona);
        for (const char *k : {"pref_sync", "pref_sync_ruta", "pref_ia_permiso", "pref_act_intento"})
            almacen->datos.insert(QLatin1String(k), QStringLiteral("v"));
        almacen->datos.insert(QStringLiteral("persona"), QStringLiteral("7"));
        if (usuario.isEmpty()) {
            RespuestaGuion colgado;
            colgado.colgar = true;
            srv->siempre("/api/user", colgado);
            // The identity request hangs, and the 300 ms limit bounds how long _guardar waits
            // before treating the person as unknown.
            api->limiteIdentidadMs = 300;
        } else {
            srv->siempre("/api/user", 200, usuario);
        }
        // Saving a session checks the identity at /api/user and reconciles the preferences with
        // the stored "persona".
        esperar(api->_guardar(QStringLiteral("TOK"), QStringLiteral("Ana")));
        for (const char *k : {"pref_sync", "pref_sync_ruta", "pref_ia_permiso"})
            QCOMPARE(almacen->datos.contains(QLatin1String(k)), conserva);
        QVERIFY(almacen->datos.contains(QStringLiteral("pref_act_intento")));
        QCOMPARE(almacen->datos.value(QStringLiteral("persona")).toString(), persona);
        // "persona" is absent, not empty, when identity could not be learned.
        QCOMPARE(almacen->datos.contains(QStringLiteral("persona")), !persona.isEmpty());
        QCOMPARE(almacen->datos.value(QStringLiteral("token")).toString(), QStringLiteral("TOK"));
        // The identity check carries the new token and does not expire it on 401.
        QCOMPARE(srv->pedidosA("/api/user").value(0).cabeceras.value("authorization"), QByteArray("Bearer TOK"));
    }

    void empresaActiva_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("empresa"); // null: none
        // Rows: an empty company object is named "Mi empresa". A null, missing or non-text name
        // means no company, and so does a 500, which does not throw.
        QTest::newRow("con nombre") << 200 << QByteArray(R"({"id":"1","empresa":{"nombre":"Acme"}})") << "Acme";
        QTest::newRow("objeto vacío") << 200 << QByteArray(R"({"id":"1","empresa":{}})") << "Mi empresa";
        QTest::newRow("nula") << 200 << QByteArray(R"({"id":"1","empresa":null})") << QString();
        QTest::newRow("ausente") << 200 << QByteArray(R"({"id":"1"})") << QString();
        QTest::newRow("de otro tipo") << 200 << QByteArray(R"({"id":"1","empresa":{"nombre":[1]}})") << QString();
        QTest::newRow("fallo") << 500 << QByteArray("oops") << QString();
    }
    void empresaActiva()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, empresa);
        esperar(almacen->escribir(QStringLiteral("token"), QStringLiteral("T")));
        esperar(api->cargarSesion());
        srv->siempre("/api/user", estado, cuerpo);
        const std::optional<QString> r = esperar(api->empresaActiva());
        QCOMPARE(r.value_or(QString()), empresa);
        QCOMPARE(r.has_value(), !empresa.isNull());
        // A successful identity reply also records the person's id.
        if (estado == 200)
            QCOMPARE(almacen->datos.value(QStringLiteral("persona")).toString(), QStringLiteral("1"));
    }

    void cerrarSesionLoBorraTodo()
    {
        srv->siempre("/api/user", 200, R"({"id":"7"})");
        // The service fails sign-out with 500, and logout must still clear everything locally.
        srv->siempre("/api/auth/logout", 500, "");
        esperar(api->_guardar(QStringLiteral("TOK"), QStringLiteral("Ana")));
        esperar(api->guardarPref(QStringLiteral("sync"), QStringLiteral("1")));
        esperar(api->logout());
        // Exactly one sign-out request is sent, carrying the token being dropped.
        QCOMPARE(srv->pedidosA("/api/auth/logout").size(), 1);
        QCOMPARE(srv->pedidosA("/api/auth/logout").first().cabeceras.value("authorization"), QByteArray("Bearer TOK"));
        QVERIFY(!esperar(api->cargarSesion()));
        QCOMPARE(esperar(api->leerPref(QStringLiteral("sync"))), std::nullopt);
        // Unlike expiry, sign-out also removes the preferences, leaving the store empty.
        QVERIFY(almacen->datos.isEmpty());
    }

    void ingresoConClave_data()
    {
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<QString>("nombre");
        // The display name comes from user.name. When that is missing or null, it falls back to
        // the username that was typed.
        QTest::newRow("con user") << QByteArray(R"({"token":"T","user":{"name":"Ana María"}})") << "Ana María";
        QTest::newRow("sin user") << QByteArray(R"({"token":"T"})") << "ana@vexo.test";
        QTest::newRow("name nulo") << QByteArray(R"({"token":"T","user":{"name":null}})") << "ana@vexo.test";
    }
    void ingresoConClave()
    {
        QFETCH(QByteArray, respuesta);
        QFETCH(QString, nombre);
        srv->siempre("/api/auth/login", 200, respuesta);
        srv->siempre("/api/user", 200, R"({"id":"1"})");
        // The password's spaces are sent unchanged.
        esperar(api->login(QStringLiteral("ana@vexo.test"), QStringLiteral(" clave ")));
        const PedidoGrabado p = srv->pedidosA("/api/auth/login").first();
        QCOMPARE(p.metodo, QByteArray("POST"));
        // The body is compared exactly, including key order.
        QCOMPARE(p.cuerpo, QByteArray(R"({"username":"ana@vexo.test","password":" clave "})"));
        QCOMPARE(p.cabeceras.value("content-type"), QByteArray("application/json"));
        QCOMPARE(p.cabeceras.value("accept"), QByteArray("application/json"));
        // The sign-in request carries no Authorization header.
        QVERIFY(!p.cabeceras.contains("authorization"));
        QCOMPARE(api->nombre(), nombre);
        QCOMPARE(almacen->datos.value(QStringLiteral("nombre")).toString(), nombre);
    }

    void ingresoRechazado()
    {
        // A rejected sign-in shows the service's own message and keeps its 400 status.
        srv->siempre("/api/auth/login", 400, R"({"error":"Correo o contraseña incorrectos."})");
        const ApiError e = errorDe([&] { esperar(api->login(QStringLiteral("a"), QStringLiteral("b"))); });
        QCOMPARE(e.mensaje, QStringLiteral("Correo o contraseña incorrectos."));
        QCOMPARE(e.estado, qint64(400));
        // A failed sign-in leaves the client signed out and stores nothing.
        QVERIFY(!api->conectado());
        QVERIFY(almacen->datos.isEmpty());
        // A 200 whose body is not an object is a malformed reply, not an ApiError.
        srv->siempre("/api/auth/login", 200, R"(["sin objeto"])");
        QVERIFY_THROWS_EXCEPTION(FalloRespuesta, esperar(api->login(QStringLiteral("a"), QStringLiteral("b"))));
    }

    // The token goes verbatim into the Authorization header of every request:
    // one that could end that header, or break it, is a malformed reply.
    void tokenAjenoAlEncabezado_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<bool>("vale");
        // Letters, digits and -._~+/ are allowed. "=" padding is allowed only at the end.
        QTest::newRow("base64url") << QByteArray("aZ09-._~+/") << true;
        QTest::newRow("relleno al final") << QByteArray("abc==") << true;
        // In the raw string the backslashes reach the JSON body, whose parser turns them into a
        // real CR LF inside the token.
        QTest::newRow("salto de línea") << QByteArray(R"(T\r\nX-Inyectada: 1)") << false;
        QTest::newRow("solo salto") << QByteArray(R"(T\n)") << false;
        QTest::newRow("espacio") << QByteArray("T U") << false;
        // "=" followed by more characters is refused.
        QTest::newRow("relleno en medio") << QByteArray("ab=c") << false;
        QTest::newRow("vacío") << QByteArray("") << false;
        QTest::newRow("no ASCII") << QByteArray("tók") << false;
        // A JSON number is accepted as the token "12".
        QTest::newRow("número") << QByteArray("12") << true;
    }
    void tokenAjenoAlEncabezado()
    {
        QFETCH(QByteArray, token);
        QFETCH(bool, vale);
        const bool numero = token == "12";
        // The numeric case is written unquoted so the token arrives as a JSON number.
        srv->siempre("/api/auth/login", 200, "{\"token\":" + (numero ? token : "\"" + token + "\"") + "}");
        srv->siempre("/api/user", 200, R"({"id":"1"})");
        if (vale) {
            esperar(api->login(QStringLiteral("a"), QStringLiteral("b")));
            QVERIFY(api->conectado());
        } else {
            QVERIFY_THROWS_EXCEPTION(FalloRespuesta, esperar(api->login(QStringLiteral("a"), QStringLiteral("b"))));
            QVERIFY(!api->conectado());
            // A refused token is never stored.
            QVERIFY(almacen->datos.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TstApiCore)
#include "tst_api_core.moc"
