// Sign-in against vexo-servicio: password, sessions, and the browser page with PKCE.
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include "servicio_prueba.h"

namespace {

QString base64url(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString verifierNuevo() {
  QByteArray bytes(32, '\0');
  for (auto& b : bytes) b = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return base64url(bytes);
}

QString challengeDe(const QString& verifier) {
  return base64url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

// The example pair of RFC 7636, appendix B.
const QString kVerifierRfc = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
const QString kChallengeRfc = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

QUrlQuery parametros(const QString& retorno, const QString& state, const QString& challenge) {
  QUrlQuery q;
  q.addQueryItem("redirect_uri", QString::fromLatin1(QUrl::toPercentEncoding(retorno)));
  q.addQueryItem("state", QString::fromLatin1(QUrl::toPercentEncoding(state)));
  q.addQueryItem("code_challenge", challenge);
  q.addQueryItem("dispositivo", "Windows");
  return q;
}

}  // namespace

class TestSesion : public QObject {
  Q_OBJECT

  ServicioPrueba s;

  Respuesta enviarPagina(const QString& retorno, const QString& state, const QString& challenge, const QString& correo,
                         const QString& clave) {
    QUrlQuery q = parametros(retorno, state, challenge);
    q.addQueryItem("correo", QString::fromLatin1(QUrl::toPercentEncoding(correo)));
    q.addQueryItem("clave", QString::fromLatin1(QUrl::toPercentEncoding(clave)));
    return s.pedir("POST", "/app/conectar", q.toString(QUrl::FullyEncoded).toUtf8(),
                   "application/x-www-form-urlencoded");
  }

  // A fresh one-time code for Ana, bound to `challenge`.
  QString codigoPara(const QString& challenge) {
    const auto r = enviarPagina("http://127.0.0.1:4999/callback", "e", challenge, "ana@vexo.test", "vexo-demo-1");
    return QUrlQuery(QUrl(QString::fromUtf8(r.cabecera("Location")))).queryItemValue("code");
  }

  Respuesta canjear(const QString& codigo, const QString& verifier) {
    return s.json("POST", "/api/app/token", {{"code", codigo}, {"code_verifier", verifier}});
  }

 private slots:
  void initTestCase() {
    QString motivo;
    QVERIFY2(s.iniciar(&motivo), qPrintable(motivo));
  }

  void ingresoConClave_data() {
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<QString>("clave");
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("nombre");
    QTest::newRow("correo") << "ana@vexo.test"
                            << "vexo-demo-1" << 200 << "Ana María";
    QTest::newRow("correo en mayúsculas") << "BETO@vexo.test"
                                          << "vexo-demo-2" << 200 << "Beto Ruiz";
    QTest::newRow("documento") << "10203040"
                               << "vexo-demo-1" << 200 << "Ana María";
    QTest::newRow("clave de otra persona") << "ana@vexo.test"
                                           << "vexo-demo-2" << 400 << "";
    QTest::newRow("persona desconocida") << "nadie@vexo.test"
                                         << "vexo-demo-1" << 400 << "";
  }
  void ingresoConClave() {
    QFETCH(QString, usuario);
    QFETCH(QString, clave);
    QFETCH(int, estado);
    QFETCH(QString, nombre);
    const auto r = s.json("POST", "/api/auth/login", {{"username", usuario}, {"password", clave}});
    QCOMPARE(r.estado, estado);
    QVERIFY(r.cabecera("Content-Type").startsWith("application/json"));
    if (estado != 200) {
      QCOMPARE(r.error(), QString("Correo o contraseña incorrectos."));
      return;
    }
    const auto token = r.objeto().value("token").toString();
    QCOMPARE(token.size(), 43);
    const auto user = r.objeto().value("user").toObject();
    QCOMPARE(user.value("name").toString(), nombre);
    QVERIFY(user.value("id").isString());
    QCOMPARE(s.pedir("GET", "/api/user", {}, {}, token).objeto().value("id"), user.value("id"));
  }

  void ingresoMalFormadoDa400_data() {
    QTest::addColumn<QByteArray>("cuerpo");
    QTest::newRow("no es JSON") << QByteArray("username=ana");
    QTest::newRow("arreglo") << QByteArray("[]");
    QTest::newRow("sin clave") << QByteArray(R"({"username":"ana@vexo.test"})");
    QTest::newRow("clave numérica") << QByteArray(R"({"username":"ana@vexo.test","password":5})");
  }
  void ingresoMalFormadoDa400() {
    QFETCH(QByteArray, cuerpo);
    const auto r = s.pedir("POST", "/api/auth/login", cuerpo, "application/json");
    QCOMPARE(r.estado, 400);
    QVERIFY(!r.error().isEmpty());
  }

  void sinSesionValidaDa401_data() {
    QTest::addColumn<QByteArray>("metodo");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("token");
    QTest::newRow("usuario sin token") << QByteArray("GET") << "/api/user"
                                       << "";
    QTest::newRow("archivos con token inventado") << QByteArray("GET") << "/api/files"
                                                  << "abc";
    QTest::newRow("carpeta sin token") << QByteArray("POST") << "/api/files/folder"
                                       << "";
    QTest::newRow("borrar sin token") << QByteArray("DELETE") << "/api/files"
                                      << "";
    QTest::newRow("subida sin token") << QByteArray("POST") << "/api/files/upload"
                                      << "";
    QTest::newRow("cerrar sesión sin token") << QByteArray("POST") << "/api/auth/logout"
                                             << "";
    QTest::newRow("ruta desconocida") << QByteArray("GET") << "/api/no-existe"
                                      << "";
    QTest::newRow("áreas") << QByteArray("GET") << "/api/areas"
                           << "x";
  }
  void sinSesionValidaDa401() {
    QFETCH(QByteArray, metodo);
    QFETCH(QString, ruta);
    QFETCH(QString, token);
    const auto r = s.pedir(metodo, ruta, {}, {}, token);
    QCOMPARE(r.estado, 401);
    QCOMPARE(r.error(), QString("No autenticado."));
  }

  void cerrarSesionRevocaSoloEseToken() {
    const QString uno = s.ana(), otro = s.ana();
    QVERIFY(!uno.isEmpty() && uno != otro);
    const auto r = s.pedir("POST", "/api/auth/logout", {}, {}, uno);
    QCOMPARE(r.estado, 200);
    QCOMPARE(r.objeto().value("ok").toBool(), true);
    QCOMPARE(s.pedir("GET", "/api/user", {}, {}, uno).estado, 401);
    QCOMPARE(s.pedir("GET", "/api/user", {}, {}, otro).estado, 200);
  }

  // A plain HTTP client that sends no body and no Content-Length: HTTP says the
  // body is empty, so the sign-out works (the connection is not held open).
  void postSinContentLengthTieneCuerpoVacio() {
    const QString token = s.ana();
    QTcpSocket conexion;
    const QUrl base(s.base());
    conexion.connectToHost("127.0.0.1", static_cast<quint16>(base.port()));
    QVERIFY(conexion.waitForConnected(5000));
    conexion.write("POST /api/auth/logout HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token.toLatin1() +
                   "\r\nConnection: close\r\n\r\n");
    QByteArray respuesta;
    QDeadlineTimer limite(5000);
    while (!limite.hasExpired() && conexion.state() == QAbstractSocket::ConnectedState) {
      conexion.waitForReadyRead(100);
      respuesta += conexion.readAll();
    }
    respuesta += conexion.readAll();
    QVERIFY2(respuesta.startsWith("HTTP/1.1 200"), respuesta.constData());
    QCOMPARE(s.pedir("GET", "/api/user", {}, {}, token).estado, 401);
  }

  // A body is refused from its headers: without a valid token, or larger than
  // its route takes, the reply comes at once and the body is never read.
  void cuerpoSeRechazaAntesDeLeerlo_data() {
    QTest::addColumn<QByteArray>("ruta");
    QTest::addColumn<bool>("conToken");
    QTest::addColumn<QByteArray>("largo");
    QTest::addColumn<QByteArray>("estado");
    QTest::newRow("sin token") << QByteArray("/api/files/folder") << false << QByteArray("400000000") << QByteArray("401");
    QTest::newRow("grande con token") << QByteArray("/api/files/folder") << true << QByteArray("400000000")
                                      << QByteArray("413");
    QTest::newRow("ingreso grande") << QByteArray("/api/auth/login") << false << QByteArray("400000000")
                                    << QByteArray("413");
    // The sign-in routes take small bodies only, so no stranger's body ever holds a worker.
    QTest::newRow("ingreso de 20 KiB") << QByteArray("/api/auth/login") << false << QByteArray("20480")
                                       << QByteArray("413");
  }
  void cuerpoSeRechazaAntesDeLeerlo() {
    QFETCH(QByteArray, ruta);
    QFETCH(bool, conToken);
    QFETCH(QByteArray, largo);
    QFETCH(QByteArray, estado);
    QTcpSocket conexion;
    conexion.connectToHost("127.0.0.1", static_cast<quint16>(QUrl(s.base()).port()));
    QVERIFY(conexion.waitForConnected(5000));
    QByteArray pedido = "POST " + ruta + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (conToken) pedido += "Authorization: Bearer " + s.ana().toLatin1() + "\r\n";
    conexion.write(pedido + "Content-Length: " + largo + "\r\n\r\n{\"name\": \"");
    QByteArray respuesta;
    QDeadlineTimer limite(5000);
    while (!limite.hasExpired() && !respuesta.contains("\r\n\r\n")) {
      conexion.waitForReadyRead(100);
      respuesta += conexion.readAll();
    }
    QVERIFY2(respuesta.startsWith("HTTP/1.1 " + estado), respuesta.constData());
  }

  // Password guessing is slowed down per account and per address; its own
  // service, so the other tests' sign-ins are not held up.
  void muchosFallosFrenanLaCuentaYLaDireccion() {
    ServicioPrueba propio;
    QString motivo;
    QVERIFY2(propio.iniciar(&motivo), qPrintable(motivo));
    auto ingreso = [&](const QString& usuario, const QString& clave) {
      return propio.json("POST", "/api/auth/login", {{"username", usuario}, {"password", clave}});
    };
    const QRegularExpression espere("^Demasiados intentos fallidos\\. Intente de nuevo en [0-9]+ segundos\\.$");
    for (int k = 0; k < 5; ++k) QCOMPARE(ingreso("ana@vexo.test", "mala").estado, 400);
    // Closed for the account, even with the right password, also as " ANA@vexo.test".
    auto r = ingreso(" ANA@vexo.test", "vexo-demo-1");
    QCOMPARE(r.estado, 429);
    QVERIFY2(espere.match(r.error()).hasMatch(), qPrintable(r.error()));
    QUrlQuery pagina = parametros("http://127.0.0.1:4999/callback", "e", kChallengeRfc);
    pagina.addQueryItem("correo", "ana%40vexo.test");
    pagina.addQueryItem("clave", "vexo-demo-1");
    const auto html = propio.pedir("POST", "/app/conectar", pagina.toString(QUrl::FullyEncoded).toUtf8(),
                                   "application/x-www-form-urlencoded");
    QVERIFY(html.cabecera("Location").isEmpty());
    QVERIFY(QString::fromUtf8(html.cuerpo).contains("Demasiados intentos fallidos."));
    // Another account from the same address still signs in.
    QCOMPARE(ingreso("beto@vexo.test", "vexo-demo-2").estado, 200);

    // Twenty failures from one address close it for every account.
    for (int k = 0; k < 15; ++k) QCOMPARE(ingreso(QString("nadie%1@vexo.test").arg(k), "mala").estado, 400);
    r = ingreso("carla@vexo.test", "vexo-demo-3");
    QCOMPARE(r.estado, 429);
    QVERIFY2(espere.match(r.error()).hasMatch(), qPrintable(r.error()));
  }

  void usuarioDevuelveSuEmpresa_data() {
    QTest::addColumn<QString>("correo");
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QJsonValue>("empresa");
    QTest::newRow("con empresa") << "ana@vexo.test"
                                 << "vexo-demo-1" << QJsonValue(QJsonObject{{"nombre", "Acme"}});
    QTest::newRow("sin empresa") << "carla@vexo.test"
                                 << "vexo-demo-3" << QJsonValue(QJsonValue::Null);
  }
  void usuarioDevuelveSuEmpresa() {
    QFETCH(QString, correo);
    QFETCH(QString, clave);
    QFETCH(QJsonValue, empresa);
    const auto r = s.pedir("GET", "/api/user", {}, {}, s.ingresar(correo, clave));
    QCOMPARE(r.estado, 200);
    QCOMPARE(r.objeto().value("email").toString(), correo);
    QVERIFY(r.objeto().contains("empresa"));
    QCOMPARE(r.objeto().value("empresa"), empresa);
  }

  void ingresoPorNavegador_data() {
    QTest::addColumn<QString>("retorno");
    QTest::addColumn<QString>("verifier");
    QTest::addColumn<QString>("separador");
    QTest::newRow("IPv4, ejemplo del RFC") << "http://127.0.0.1:41234/callback" << kVerifierRfc << "?";
    QTest::newRow("IPv6") << "http://[::1]:41234/callback" << verifierNuevo() << "?";
    QTest::newRow("retorno con consulta") << "http://127.0.0.1:41234/callback?x=1" << verifierNuevo() << "&";
  }
  void ingresoPorNavegador() {
    QFETCH(QString, retorno);
    QFETCH(QString, verifier);
    QFETCH(QString, separador);
    const QString challenge = challengeDe(verifier);
    if (verifier == kVerifierRfc) QCOMPARE(challenge, kChallengeRfc);
    const QString state = "a<b>&\"c'";

    const auto pagina =
        s.pedir("GET", "/app/conectar?" + parametros(retorno, state, challenge).toString(QUrl::FullyEncoded));
    QCOMPARE(pagina.estado, 200);
    QVERIFY(pagina.cabecera("Content-Type").startsWith("text/html"));
    const QString html = QString::fromUtf8(pagina.cuerpo);
    QVERIFY(html.contains(R"(name="state" value="a&lt;b&gt;&amp;&quot;c&#39;")"));
    QVERIFY(html.contains("value=\"" + challenge + "\""));
    QVERIFY(!html.contains("a<b>"));

    const auto mala = enviarPagina(retorno, state, challenge, "ana@vexo.test", "equivocada");
    QCOMPARE(mala.estado, 200);
    QVERIFY(mala.cabecera("Location").isEmpty());
    QVERIFY(QString::fromUtf8(mala.cuerpo).contains("Correo o contraseña incorrectos."));
    QVERIFY(QString::fromUtf8(mala.cuerpo).contains(R"(name="state" value="a&lt;b&gt;&amp;&quot;c&#39;")"));

    const auto buena = enviarPagina(retorno, state, challenge, "ana@vexo.test", "vexo-demo-1");
    QCOMPARE(buena.estado, 302);
    const QString destino = QString::fromUtf8(buena.cabecera("Location"));
    QVERIFY2(destino.startsWith(retorno + separador + "code="), qPrintable(destino));
    const QUrlQuery vuelta(QUrl(destino).query());
    QCOMPARE(vuelta.queryItemValue("state", QUrl::FullyDecoded), state);
    const QString codigo = vuelta.queryItemValue("code", QUrl::FullyDecoded);
    QVERIFY(!codigo.isEmpty());

    const auto token = canjear(codigo, verifier);
    QCOMPARE(token.estado, 200);
    QCOMPARE(token.objeto().value("user").toObject().value("email").toString(), QString("ana@vexo.test"));
    const auto yo = s.pedir("GET", "/api/user", {}, {}, token.objeto().value("token").toString());
    QCOMPARE(yo.objeto().value("name").toString(), QString("Ana María"));
  }

  void codigoSoloSirveUnaVezYConSuVerifier() {
    const QString verifier = verifierNuevo();
    const QString invalido = "Código no válido o vencido.";

    const QString gastado = codigoPara(challengeDe(verifier));
    QVERIFY(!gastado.isEmpty());
    auto r = canjear(gastado, verifierNuevo());
    QCOMPARE(r.estado, 400);
    QCOMPARE(r.error(), invalido);
    // A failed exchange spends the code: the right verifier no longer helps.
    QCOMPARE(canjear(gastado, verifier).estado, 400);

    const QString codigo = codigoPara(challengeDe(verifier));
    QCOMPARE(canjear(codigo, challengeDe(verifier)).estado, 400);  // the challenge is not the verifier
    const QString otro = codigoPara(challengeDe(verifier));
    QCOMPARE(canjear(otro, verifier).estado, 200);
    r = canjear(otro, verifier);
    QCOMPARE(r.estado, 400);
    QCOMPARE(r.error(), invalido);
    QCOMPARE(canjear("inventado", verifier).error(), invalido);
  }

  void paginaRechazaParametrosNoValidos_data() {
    QTest::addColumn<QString>("retorno");
    QTest::addColumn<QString>("challenge");
    const QString c = challengeDe(verifierNuevo());
    QTest::newRow("https") << "https://127.0.0.1:5000/callback" << c;
    QTest::newRow("localhost") << "http://localhost:5000/callback" << c;
    QTest::newRow("otro host") << "http://evil.example:5000/callback" << c;
    QTest::newRow("host que empieza igual") << "http://127.0.0.1.evil.example:5000/" << c;
    QTest::newRow("usuario en la dirección") << "http://127.0.0.1:5000@evil.example/" << c;
    QTest::newRow("sin puerto") << "http://127.0.0.1/callback" << c;
    QTest::newRow("puerto imposible") << "http://127.0.0.1:70000/callback" << c;
    QTest::newRow("vacío") << "" << c;
    QTest::newRow("challenge corto") << "http://127.0.0.1:5000/callback"
                                     << "abc";
  }
  void paginaRechazaParametrosNoValidos() {
    QFETCH(QString, retorno);
    QFETCH(QString, challenge);
    const auto pagina =
        s.pedir("GET", "/app/conectar?" + parametros(retorno, "estado", challenge).toString(QUrl::FullyEncoded));
    QCOMPARE(pagina.estado, 400);
    QVERIFY(pagina.cabecera("Content-Type").startsWith("text/html"));
    const auto envio = enviarPagina(retorno, "estado", challenge, "ana@vexo.test", "vexo-demo-1");
    QCOMPARE(envio.estado, 400);
    QVERIFY(envio.cabecera("Location").isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestSesion)
#include "tst_sesion.moc"
