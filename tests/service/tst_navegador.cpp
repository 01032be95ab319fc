// Browser sign-in: the address opened, the one-shot listener, its time limit,
// a wrong state, and the whole flow against vexo-servicio with a scripted browser.

#include "platform/ingreso_navegador.h"
#include "platform/peticion_ingreso.h"
#include "responder.h"
#include "service/api.h"
#include "servicio_local.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <qcoro/qcoronetworkreply.h>
#include "esperar.h"

namespace {
// A browser that, once opened, does what `guion` says with the address.
struct NavegadorGuionado {
    // Every request of the scripted browser goes through this manager, so its replies are children
    // of the manager and go with it.
    QNetworkAccessManager red;
    // Records the address the sign-in code asked to open; tests read its path and query after the
    // flow ends.
    QUrl abierta;
    // Filled only when the last reply finishes, which can be after loginNavegador has settled, so
    // tests poll it with QTRY_VERIFY.
    QString landing;

    // Goes straight back to the return address with the given query.
    void volverCon(const QUrl &abrir, const QString &consulta)
    {
        abierta = abrir;
        const QUrl retorno(QUrlQuery(abrir).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrl destino = retorno;
        // setQuery replaces the whole query, so the listener sees exactly the scripted one, e.g.
        // code=abc&state=otro.
        destino.setQuery(consulta);
        QNetworkReply *r = red.get(QNetworkRequest(destino));
        // The reply is the context object, so the lambda cannot run once the reply is gone.
        QObject::connect(r, &QNetworkReply::finished, r, [this, r] {
            landing = QString::fromUtf8(r->readAll());
            r->deleteLater();
        });
    }

    // Fills the service's sign-in form and follows its redirect, as a person would.
    QCoro::Task<> ingresar(QUrl abrir, QString correo, QString clave)
    {
        abierta = abrir;
        QNetworkReply *pagina = red.get(QNetworkRequest(abrir));
        co_await pagina;
        const QString html = QString::fromUtf8(pagina->readAll());
        pagina->deleteLater();
        QUrlQuery campos;
        // Captures name and value of each hidden input, written with this exact attribute order
        // and double quotes; any other markup is ignored.
        const QRegularExpression oculto(QStringLiteral("<input type=\"hidden\" name=\"([^\"]+)\" value=\"([^\"]*)\""));
        for (auto it = oculto.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            QString valor = m.captured(2);
            // Undoes the two HTML escapes a value can carry before encoding it again for the form
            // body.
            valor.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            // Values are percent-encoded first so characters like '&', '=' or '+' reach the
            // service as data and not as form syntax.
            campos.addQueryItem(m.captured(1), QString::fromLatin1(QUrl::toPercentEncoding(valor)));
        }
        campos.addQueryItem(QStringLiteral("correo"), QString::fromLatin1(QUrl::toPercentEncoding(correo)));
        campos.addQueryItem(QStringLiteral("clave"), QString::fromLatin1(QUrl::toPercentEncoding(clave)));
        // The form is posted back to the page's own path with the query dropped; the hidden fields
        // carry the data in the body.
        QUrl accion = abrir;
        accion.setQuery(QString());
        QNetworkRequest envio(accion);
        envio.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // Manual policy stops at the 3xx reply so its Location header can be read and fetched
        // separately.
        envio.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *r = red.post(envio, campos.query(QUrl::FullyEncoded).toUtf8());
        co_await r;
        // Location is expected to be the listener's return address with code and state; fetching
        // it is what hands the code to IngresoNavegador.
        const QUrl siguiente = QUrl::fromEncoded(r->rawHeader("Location"));
        r->deleteLater();
        QNetworkReply *vuelta = red.get(QNetworkRequest(siguiente));
        co_await vuelta;
        landing = QString::fromUtf8(vuelta->readAll());
        vuelta->deleteLater();
    }
};

// A raw connection to the listener that sends `envio` once connected.
struct Cliente {
    QTcpSocket s;
    QByteArray recibido;
    // Set on disconnect and on any socket error, so a reset after a refusal also counts as
    // handled.
    bool cerrado = false;
    void conectar(quint16 puerto, const QByteArray &envio)
    {
        // The payload goes out only once connected; it is captured by value because the caller's
        // argument is a temporary.
        QObject::connect(&s, &QTcpSocket::connected, &s, [this, envio] { s.write(envio); });
        QObject::connect(&s, &QTcpSocket::readyRead, &s, [this] { recibido += s.readAll(); });
        QObject::connect(&s, &QTcpSocket::disconnected, &s, [this] { cerrado = true; });
        QObject::connect(&s, &QTcpSocket::errorOccurred, &s, [this] { cerrado = true; });
        s.connectToHost(QHostAddress::LocalHost, puerto);
    }
};

// Port 0 lets the system pick an unused port; the probe closes when it leaves scope, so the port
// is free for the listener under test.
quint16 puertoLibre()
{
    QTcpServer sonda;
    sonda.listen(QHostAddress::LocalHost, 0);
    return sonda.serverPort();
}

// Reads the listener's port back from the redirect_uri of the opened address, decoded as the
// browser would.
quint16 puertoDe(const QUrl &abrir)
{
    return quint16(QUrl(QUrlQuery(abrir).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port());
}
}

class TstNavegador : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The browser returns with a state that differs from the one sent, so the flow must fail
    // before any token request.
    void direccionAbiertaYEstadoEquivocado()
    {
        Responder srv;
        Api api(srv.base(), std::make_shared<AlmacenMemoria>());
        IngresoNavegador ingreso;
        NavegadorGuionado nav;
        // abridor stands in for launching a browser; returning true reports that opening worked.
        ingreso.abridor = [&](const QUrl &u) {
            nav.volverCon(u, QStringLiteral("code=abc&state=otro"));
            return true;
        };
        api.setIngresoNavegador(&ingreso);
        try {
            esperar(api.loginNavegador());
            QFAIL("debía fallar");
        } catch (const ApiError &e) {
            QCOMPARE(e.mensaje, QStringLiteral("Respuesta no válida del navegador. Intente de nuevo."));
            // estado is 0 because no HTTP reply was involved; the server saw no request at all.
            QCOMPARE(e.estado, qint64(0));
        }
        QVERIFY(srv.pedidos.isEmpty()); // no token request at all
        QVERIFY(!api.conectado());

        // The query is compared fully encoded, so the separators inside redirect_uri show as %3A
        // and %2F.
        const QByteArray q = nav.abierta.query(QUrl::FullyEncoded).toLatin1();
        QCOMPARE(nav.abierta.path(), QStringLiteral("/app/conectar"));
        // Fixed parameter order: a loopback return address on any port ending in /callback, a
        // 22-character state and a 43-character challenge in the URL-safe alphabet, and
        // dispositivo=Linux.
        const QRegularExpression forma(QStringLiteral(
            "^redirect_uri=http%3A%2F%2F127\\.0\\.0\\.1%3A\\d+%2Fcallback&state=[A-Za-z0-9_-]{22}&code_challenge=[A-Za-z0-9_-]{43}&dispositivo=Linux$"));
        QVERIFY2(forma.match(QString::fromLatin1(q)).hasMatch(), q.constData());
        // Even a rejected return gets the finished page, and it arrives after the error, hence the
        // polling check.
        QTRY_VERIFY(nav.landing.contains(QStringLiteral("<h1>Listo</h1>")));
        QVERIFY(nav.landing.contains(QStringLiteral("Ya puede cerrar esta pesta&ntilde;a y volver a Vexo.")));
    }

    void sinCodigoEsRespuestaNoValida()
    {
        Responder srv;
        Api api(srv.base(), std::make_shared<AlmacenMemoria>());
        IngresoNavegador ingreso;
        NavegadorGuionado nav;
        ingreso.abridor = [&](const QUrl &u) {
            // The real state is echoed back, so the missing code is the only fault.
            const QString state = QUrlQuery(u).queryItemValue(QStringLiteral("state"));
            nav.volverCon(u, QStringLiteral("state=") + state);
            return true;
        };
        api.setIngresoNavegador(&ingreso);
        QVERIFY_THROWS_EXCEPTION(ApiError, esperar(api.loginNavegador()));
        QVERIFY(srv.pedidos.isEmpty());
    }

    void limiteCancelaYLiberaElPuerto()
    {
        Responder srv;
        Api api(srv.base(), std::make_shared<AlmacenMemoria>());
        // Set to 1 so a browser that never returns is given up on quickly.
        api.limiteNavegadorS = 1;
        IngresoNavegador ingreso;
        quint16 puerto = 0;
        ingreso.abridor = [&](const QUrl &u) {
            // The port is captured so the test can try to bind it after the cancel.
            puerto = puertoDe(u);
            return true; // the person never comes back
        };
        bool volvio = false;
        ingreso.alVolver = [&] { volvio = true; };
        api.setIngresoNavegador(&ingreso);
        try {
            esperar(api.loginNavegador());
            QFAIL("debía cancelarse");
        } catch (const FalloNavegador &e) {
            QCOMPARE(e.codigo, QStringLiteral("CANCELED"));
        }
        QVERIFY(!volvio);
        QTcpServer otro;
        // Binding the same port succeeds only if the listener closed its socket when the wait was
        // cancelled.
        QVERIFY2(otro.listen(QHostAddress::LocalHost, puerto), "the port must be free again");
    }

    // An opener that reports failure gives FalloNavegador with a code other than CANCELED and a
    // message the user can be shown.
    void navegadorQueNoAbre()
    {
        Api api(QStringLiteral("http://127.0.0.1:1"), std::make_shared<AlmacenMemoria>());
        IngresoNavegador ingreso;
        ingreso.abridor = [](const QUrl &) { return false; };
        api.setIngresoNavegador(&ingreso);
        try {
            esperar(api.loginNavegador());
            QFAIL("debía fallar");
        } catch (const FalloNavegador &e) {
            QVERIFY(e.codigo != QLatin1String("CANCELED"));
            QVERIFY(!e.mensaje.isEmpty());
        }
    }

    // Both attempts share one IngresoNavegador; the first, with a 30 s limit, is expected to end
    // as CANCELED because the second started, and the second ends CANCELED by its own 1 s limit.
    void segundoIntentoCancelaElPrimero()
    {
        IngresoNavegador ingreso;
        ingreso.abridor = [](const QUrl &) { return true; };
        auto primero = ingreso.autenticar(QUrl(QStringLiteral("http://127.0.0.1:1/x")), QUrl(QStringLiteral("http://127.0.0.1:0/callback")), 30);
        auto segundo = ingreso.autenticar(QUrl(QStringLiteral("http://127.0.0.1:1/x")), QUrl(QStringLiteral("http://127.0.0.1:0/callback")), 1);
        for (auto *t : {&primero, &segundo}) {
            try {
                esperar(std::move(*t));
                QFAIL("debía cancelarse");
            } catch (const FalloNavegador &e) {
                QCOMPARE(e.codigo, QStringLiteral("CANCELED"));
            }
        }
    }

    // Other addresses on the port (a favicon, a probe) and a request that never
    // ends its head are answered and closed; only the return address ends the wait.
    void otrasPeticionesNoTerminanLaEspera()
    {
        IngresoNavegador ingreso;
        // Chosen in advance because the raw clients need the port inside abridor, and the return
        // address passed to autenticar fixes it.
        const quint16 puerto = puertoLibre();
        Cliente favicon, grande, post, vuelta;
        ingreso.abridor = [&](const QUrl &) {
            favicon.conectar(puerto, "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            // A 1 MiB request line with no line end, over the header cap, so the listener must
            // refuse it instead of waiting for more.
            grande.conectar(puerto, "GET /callback?code=" + QByteArray(1 << 20, 'a'));
            // Right path with code and state, but POST is answered 405 and does not finish the
            // flow; only a GET does.
            post.conectar(puerto, "POST /callback?code=x&state=y HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
            return true;
        };
        // The browser's own return comes once the others were dealt with.
        QTimer vigia;
        // Polls every 20 ms; the real return is sent only after all three others were closed and
        // only once, so the result proves none of them ended the wait.
        QObject::connect(&vigia, &QTimer::timeout, &vigia, [&] {
            if (favicon.cerrado && grande.cerrado && post.cerrado && vuelta.s.state() == QAbstractSocket::UnconnectedState
                && !vuelta.cerrado) {
                vuelta.conectar(puerto, "GET /callback?code=c&state=e HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
                vigia.stop();
            }
        });
        vigia.start(20);
        const QString direccion = esperar(ingreso.autenticar(QUrl(QStringLiteral("http://127.0.0.1:1/x")),
                                                             QUrl(QStringLiteral("http://127.0.0.1:%1/callback").arg(puerto)), 20));
        // autenticar yields the full return address, query included, exactly as the browser
        // requested it.
        QCOMPARE(direccion, QStringLiteral("http://127.0.0.1:%1/callback?code=c&state=e").arg(puerto));
        QVERIFY2(favicon.recibido.startsWith("HTTP/1.1 404"), favicon.recibido.constData());
        QVERIFY2(post.recibido.startsWith("HTTP/1.1 405"), post.recibido.constData());
        // Refused at the cap; the reply may be lost to the reset of what it did not read.
        QVERIFY2(grande.recibido.isEmpty() || grande.recibido.startsWith("HTTP/1.1 431"), grande.recibido.left(100).constData());
        QTRY_VERIFY(vuelta.recibido.contains("<h1>Listo</h1>"));
    }

    // Each row gives raw bytes to leerPeticionIngreso with the expected state, the whole request
    // target and the path before '?'; target and path are empty unless the state is Lista.
    void leerPeticion_data()
    {
        using E = PeticionIngreso::Estado;
        QTest::addColumn<QByteArray>("datos");
        QTest::addColumn<E>("estado");
        QTest::addColumn<QByteArray>("destino");
        QTest::addColumn<QByteArray>("ruta");
        QTest::newRow("retorno") << QByteArray("GET /callback?code=a&state=b HTTP/1.1\r\nHost: x\r\n\r\n") << E::Lista
                                 << QByteArray("/callback?code=a&state=b") << QByteArray("/callback");
        QTest::newRow("sin consulta") << QByteArray("GET /favicon.ico HTTP/1.0\r\n\r\n") << E::Lista << QByteArray("/favicon.ico")
                                      << QByteArray("/favicon.ico");
        // Bare line feeds are accepted as line ends.
        QTest::newRow("saltos solos") << QByteArray("GET /c?x HTTP/1.1\nHost: x\n\n") << E::Lista << QByteArray("/c?x") << QByteArray("/c");
        // An empty line before the request line is skipped.
        QTest::newRow("línea vacía antes") << QByteArray("\r\nGET / HTTP/1.1\r\n\r\n") << E::Lista << QByteArray("/") << QByteArray("/");
        // A head without its closing blank line is Incompleta, not Invalida, so the listener keeps
        // reading.
        QTest::newRow("a medias") << QByteArray("GET /callback?code=a HTTP/1.1\r\nHost: x\r\n") << E::Incompleta
                                  << QByteArray() << QByteArray();
        QTest::newRow("nada") << QByteArray() << E::Incompleta << QByteArray() << QByteArray();
        QTest::newRow("línea a medias") << QByteArray("GET /callba") << E::Incompleta << QByteArray() << QByteArray();
        // A bad request line is Invalida as soon as its line ends, without waiting for the end of
        // the head.
        QTest::newRow("línea mala sin fin de cabecera") << QByteArray("hola\r\n") << E::Invalida << QByteArray() << QByteArray();
        // Only targets starting with '/' are accepted; an absolute address is refused.
        QTest::newRow("forma absoluta") << QByteArray("GET http://127.0.0.1:5/callback HTTP/1.1\r\n\r\n") << E::Invalida
                                        << QByteArray() << QByteArray();
        // Control bytes and non-ASCII bytes in the target are refused.
        QTest::newRow("control en destino") << QByteArray("GET /callback?a=\x1b[2J HTTP/1.1\r\n\r\n") << E::Invalida
                                            << QByteArray() << QByteArray();
        QTest::newRow("byte alto en destino") << QByteArray("GET /callback?a=\xc3\xb1 HTTP/1.1\r\n\r\n") << E::Invalida
                                              << QByteArray() << QByteArray();
        QTest::newRow("fragmento") << QByteArray("GET /callback#x HTTP/1.1\r\n\r\n") << E::Invalida << QByteArray() << QByteArray();
        // Method, target and version must be separated by exactly one space.
        QTest::newRow("dos espacios") << QByteArray("GET  /callback HTTP/1.1\r\n\r\n") << E::Invalida << QByteArray() << QByteArray();
        QTest::newRow("versión") << QByteArray("GET /callback HTTP/2\r\n\r\n") << E::Invalida << QByteArray() << QByteArray();
        // The method is matched case-sensitively.
        QTest::newRow("método") << QByteArray("get /callback HTTP/1.1\r\n\r\n") << E::Invalida << QByteArray() << QByteArray();
        // Unfinished data reaching the cap is Grande even without a single line end.
        QTest::newRow("sin línea vacía y grande") << "GET /callback?code=" + QByteArray(kCabeceraMaximaIngreso, 'a') << E::Grande
                                                  << QByteArray() << QByteArray();
        QTest::newRow("cabecera grande") << "GET / HTTP/1.1\r\nX: " + QByteArray(kCabeceraMaximaIngreso, 'a') + "\r\n\r\n" << E::Grande
                                         << QByteArray() << QByteArray();
        // The fixed text "GET / HTTP/1.1\r\nX: " plus "\r\n\r\n" is 19 + 4 = 23 bytes, so this
        // request is exactly kCabeceraMaximaIngreso bytes and passes, while the row above is 23
        // bytes over.
        QTest::newRow("en el límite") << "GET / HTTP/1.1\r\nX: " + QByteArray(kCabeceraMaximaIngreso - 23, 'a') + "\r\n\r\n" << E::Lista
                                      << QByteArray("/") << QByteArray("/");
    }
    void leerPeticion()
    {
        QFETCH(QByteArray, datos);
        QFETCH(PeticionIngreso::Estado, estado);
        QFETCH(QByteArray, destino);
        QFETCH(QByteArray, ruta);
        const PeticionIngreso p = leerPeticionIngreso(datos);
        QCOMPARE(p.estado, estado);
        QCOMPARE(p.destino, destino);
        QCOMPARE(p.ruta, ruta);
    }

    // Runs the real service binary: the scripted browser fills its form, the session is stored and
    // usable, and logging out revokes the token at the service.
    void ingresoCompletoContraElServicio()
    {
        ServicioLocal servicio(QStringLiteral(VEXO_SERVICIO_BIN));
        // An empty base means the service process did not start or report its address.
        QVERIFY2(!servicio.base().isEmpty(), "vexo-servicio did not start");
        auto almacen = std::make_shared<AlmacenMemoria>();
        Api api(servicio.base(), almacen);
        IngresoNavegador ingreso;
        NavegadorGuionado nav;
        bool alFrente = false;
        ingreso.alVolver = [&] { alFrente = true; };
        ingreso.abridor = [&](const QUrl &u) {
            // The coroutine is started and left running on the event loop while loginNavegador
            // waits; nav.red is the context, so the empty callback is dropped if the manager is
            // gone.
            QCoro::connect(nav.ingresar(u, QStringLiteral("ana@vexo.test"), QStringLiteral("vexo-demo-1")), &nav.red, [] {});
            return true;
        };
        api.setIngresoNavegador(&ingreso);
        esperar(api.loginNavegador());
        QVERIFY(api.conectado());
        QCOMPARE(api.nombre(), QStringLiteral("Ana María"));
        // alVolver fires when the browser's return reaches the listener.
        QVERIFY(alFrente);
        QVERIFY(almacen->datos.contains(QStringLiteral("persona")));
        QCOMPARE(esperar(api.empresaActiva()), std::optional<QString>(QStringLiteral("Acme")));
        QTRY_VERIFY(nav.landing.contains(QStringLiteral("Listo")));

        // The session works, and signing out revokes it at the service.
        const QString token = *api.token();
        esperar(api.logout());
        Api viejo(servicio.base(), std::make_shared<AlmacenMemoria>());
        // A fresh client loads the old token from its own store; its refusal as expired proves the
        // revocation happened at the service and not only locally.
        esperar(viejo.almacen().escribir(QStringLiteral("token"), token));
        esperar(viejo.cargarSesion());
        try {
            esperar(viejo.listar(std::nullopt));
            QFAIL("a revoked token must be refused");
        } catch (const ApiError &e) {
            QVERIFY(e.expirada);
        }
    }
};

QTEST_GUILESS_MAIN(TstNavegador)
#include "tst_navegador.moc"
