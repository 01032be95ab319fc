// Account, areas and assistant of vexo-servicio.
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include "servicio_prueba.h"

// Drives the account, area and assistant endpoints of a test service through one ServicioPrueba
// instance, started once in initTestCase and shared by every slot. QtTest runs the slots in
// declaration order, and later slots rely on earlier ones leaving state as they found it. For
// example, the area created in crearConfigurarYBorrarArea is deleted again, and each
// account-deletion test cancels the scheduled deletion before it ends. Each data-driven slot reads
// its rows from the matching _data function. The small helpers look up ids and listings by name,
// so rows can use readable names instead of server ids.
class TestCuenta : public QObject {
  Q_OBJECT

  ServicioPrueba s;
  // Maps a person's name to the session token fetched in initTestCase; token() returns an empty
  // string for any name not in the map.
  QHash<QString, QString> tokens;

  QString token(const QString& quien) { return tokens.value(quien); }

  // Fetches the area list as the given person sees it, so flags such as gestionar and ia reflect
  // that person's permissions.
  QJsonObject areas(const QString& quien) { return s.pedir("GET", "/api/areas", {}, {}, token(quien)).objeto(); }

  QString areaId(const QString& nombre) {
    for (const auto& v : areas("ana").value("areas").toArray())
      if (v.toObject().value("nombre").toString() == nombre) return v.toObject().value("id").toString();
    return {};
  }

  QJsonObject itemPropio(const QString& quien, const QString& id) {
    for (const auto& v : s.listar(token(quien)).lista())
      if (v.toObject().value("id").toString() == id) return v.toObject();
    return {};
  }

 private slots:
  void initTestCase() {
    QString motivo;
    QVERIFY2(s.iniciar(&motivo), qPrintable(motivo));
    // Every later request needs these tokens; an empty token would make the slots fail with
    // authorization errors instead of the failures they test for.
    tokens = {{"ana", s.ana()}, {"beto", s.beto()}, {"carla", s.carla()}};
    for (const auto& t : tokens) QVERIFY(!t.isEmpty());
  }

  void areasDeLaEmpresa_data() {
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QStringList>("nombres");
    QTest::addColumn<bool>("gestionar");
    QTest::addColumn<bool>("ia");
    QTest::newRow("quien gestiona") << "ana" << QStringList{"Contabilidad", "Legal", "Marketing"} << true << true;
    QTest::newRow("quien no gestiona") << "beto" << QStringList{"Contabilidad", "Legal", "Marketing"} << false << true;
    QTest::newRow("sin empresa") << "carla" << QStringList{} << false << false;
  }
  void areasDeLaEmpresa() {
    QFETCH(QString, quien);
    QFETCH(QStringList, nombres);
    QFETCH(bool, gestionar);
    QFETCH(bool, ia);
    const auto r = areas(quien);
    QStringList vistos;
    for (const auto& v : r.value("areas").toArray()) {
      const auto a = v.toObject();
      vistos << a.value("nombre").toString();
      QVERIFY(a.value("id").isString());
      // In the starting data only Contabilidad is readable, so the leer flag must be true exactly
      // for that name in every row.
      QCOMPARE(a.value("leer").toBool(), a.value("nombre") == "Contabilidad");
    }
    QCOMPARE(vistos, nombres);
    QCOMPARE(r.value("gestionar"), QJsonValue(gestionar));
    QCOMPARE(r.value("ia"), QJsonValue(ia));
  }

  void gestionarAreasRequierePermiso_data() {
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QByteArray>("metodo");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QByteArray>("cuerpo");
    QTest::addColumn<int>("estado");
    // The ruta column holds an area name, an empty string for the collection itself, or the
    // literal 999999 to stand for an id that does not exist.
    QTest::newRow("crear sin permiso") << "beto" << QByteArray("POST") << "" << QByteArray(R"({"nombre":"X"})") << 403;
    QTest::newRow("borrar sin permiso") << "beto" << QByteArray("DELETE") << "Legal" << QByteArray() << 403;
    QTest::newRow("configurar sin permiso")
        << "beto" << QByteArray("PATCH") << "Legal" << QByteArray(R"({"leer":true})") << 403;
    QTest::newRow("crear sin empresa") << "carla" << QByteArray("POST") << "" << QByteArray(R"({"nombre":"X"})") << 404;
    QTest::newRow("nombre vacío") << "ana" << QByteArray("POST") << "" << QByteArray(R"({"nombre":"  "})") << 400;
    QTest::newRow("leer como texto") << "ana" << QByteArray("PATCH") << "Legal" << QByteArray(R"({"leer":"true"})")
                                     << 400;
    QTest::newRow("leer ausente") << "ana" << QByteArray("PATCH") << "Legal" << QByteArray("{}") << 400;
    QTest::newRow("área inexistente") << "ana" << QByteArray("PATCH") << "999999" << QByteArray(R"({"leer":true})")
                                      << 404;
  }
  void gestionarAreasRequierePermiso() {
    QFETCH(QString, quien);
    QFETCH(QByteArray, metodo);
    QFETCH(QString, ruta);
    QFETCH(QByteArray, cuerpo);
    QFETCH(int, estado);
    // For example, "Legal" becomes Legal's id from ana's listing, "999999" passes through
    // unchanged, and "" leaves the path as /api/areas for the create rows.
    const QString id = ruta.isEmpty() ? QString() : (ruta == "999999" ? ruta : areaId(ruta));
    const auto antes = areas("ana");
    // A content type is sent only when there is a body, so the DELETE row sends neither.
    const auto r = s.pedir(metodo, "/api/areas" + (id.isEmpty() ? QString() : "/" + id), cuerpo,
                           cuerpo.isEmpty() ? QByteArray() : QByteArray("application/json"), token(quien));
    QCOMPARE(r.estado, estado);
    // Every rejection must carry an error message, and ana's whole area list must compare equal
    // before and after, proving nothing was created, renamed or removed.
    QVERIFY(!r.error().isEmpty());
    QCOMPARE(areas("ana"), antes);
  }

  void crearConfigurarYBorrarArea() {
    auto r = s.json("POST", "/api/areas", {{"nombre", "Ventas"}}, token("ana"));
    QCOMPARE(r.estado, 200);
    const QString id = areaId("Ventas");
    QVERIFY(!id.isEmpty());

    // Grants read access, then checks that beto, who cannot manage areas, sees the new flag in his
    // own listing.
    QCOMPARE(s.json("PATCH", "/api/areas/" + id, {{"leer", true}}, token("ana")).estado, 200);
    bool leer = false;
    for (const auto& v : areas("beto").value("areas").toArray())
      if (v.toObject().value("id").toString() == id) leer = v.toObject().value("leer").toBool();
    QVERIFY(leer);

    // Uploads a file into ana's own space and assigns it to the new area, so the deletion below
    // can be checked for its effect on assigned files.
    const QString archivo = s.subir(token("ana"), "venta.txt", "x").objeto().value("id").toString();
    QCOMPARE(
        s.json("POST", "/api/files/area", {{"id", archivo}, {"tipo", "archivo"}, {"area_id", id}}, token("ana")).estado,
        200);
    QCOMPARE(itemPropio("ana", archivo).value("area_id").toString(), id);

    // Deleting the area must unassign the file rather than delete it: the file is still listed,
    // with area_id set to null.
    QCOMPARE(s.pedir("DELETE", "/api/areas/" + id, {}, {}, token("ana")).estado, 200);
    QVERIFY(areaId("Ventas").isEmpty());
    QVERIFY(itemPropio("ana", archivo).value("area_id").isNull());
  }

  void asignarArea_data() {
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QJsonValue>("area");
    QTest::addColumn<int>("estado");
    // The area column holds an area name, a JSON null to clear the assignment, or the id 999999,
    // which does not exist.
    QTest::newRow("archivo a un área") << "archivo" << QJsonValue("Legal") << 200;
    QTest::newRow("sacar de toda área") << "archivo" << QJsonValue(QJsonValue::Null) << 200;
    QTest::newRow("tipo que no corresponde") << "carpeta" << QJsonValue("Legal") << 404;
    QTest::newRow("tipo desconocido") << "otro" << QJsonValue("Legal") << 400;
    QTest::newRow("área inexistente") << "archivo" << QJsonValue("999999") << 404;
  }
  void asignarArea() {
    QFETCH(QString, tipo);
    QFETCH(QJsonValue, area);
    QFETCH(int, estado);
    // Only real names are turned into ids; null and "999999" are sent as given.
    if (area.isString() && area.toString() != "999999") area = areaId(area.toString());
    const QString archivo = s.subir(token("ana"), "clasificar.txt", "x").objeto().value("id").toString();
    // The file is first placed in Marketing, so a rejected request can be seen to leave that
    // earlier assignment untouched.
    const QString previa = areaId("Marketing");
    QCOMPARE(
        s.json("POST", "/api/files/area", {{"id", archivo}, {"tipo", "archivo"}, {"area_id", previa}}, token("ana"))
            .estado,
        200);
    const auto r =
        s.json("POST", "/api/files/area", {{"id", archivo}, {"tipo", tipo}, {"area_id", area}}, token("ana"));
    QCOMPARE(r.estado, estado);
    // On success the expected value is exactly what was sent (an id string or null). Otherwise it
    // stays Marketing's id; for example, the "otro" row gets 400 and area_id still equals previa.
    const QJsonValue esperada = estado == 200 ? area : QJsonValue(previa);
    QCOMPARE(itemPropio("ana", archivo).value("area_id"), esperada);
  }

  void archivosDeUnAreaSegunQuienPregunta_data() {
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QStringList>("nombres");
    QTest::addColumn<QStringList>("ambitos");
    // The ambito is empty for the owner's own folder and "nas" for the shared NAS file; both lists
    // are compared in order.
    QTest::newRow("la dueña ve su carpeta y el NAS")
        << "ana" << QStringList{"Documentos", "facturas.csv"} << QStringList{"", "nas"};
    QTest::newRow("un compañero solo ve el NAS") << "beto" << QStringList{"facturas.csv"} << QStringList{"nas"};
  }
  void archivosDeUnAreaSegunQuienPregunta() {
    QFETCH(QString, quien);
    QFETCH(QStringList, nombres);
    QFETCH(QStringList, ambitos);
    const auto r = s.pedir("GET", "/api/areas/" + areaId("Contabilidad") + "/archivos", {}, {}, token(quien));
    QCOMPARE(r.estado, 200);
    QStringList vistos, vistosAmbitos;
    for (const auto& v : r.lista()) {
      vistos << v.toObject().value("name").toString();
      vistosAmbitos << v.toObject().value("ambito").toString();
    }
    QCOMPARE(vistos, nombres);
    QCOMPARE(vistosAmbitos, ambitos);
    // carla belongs to no company, so the same area id answers 404 for her.
    QCOMPARE(s.pedir("GET", "/api/areas/" + areaId("Contabilidad") + "/archivos", {}, {}, token("carla")).estado, 404);
  }

  void perfil_data() {
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QJsonValue>("empresa");
    QTest::newRow("con empresa") << "ana" << QJsonValue("Acme");
    QTest::newRow("sin empresa") << "carla" << QJsonValue(QJsonValue::Null);
  }
  void perfil() {
    QFETCH(QString, quien);
    QFETCH(QJsonValue, empresa);
    const auto p = s.pedir("GET", "/api/perfil", {}, {}, token(quien)).objeto();
    QCOMPARE(p.value("correo").toString(), quien + "@vexo.test");
    QCOMPARE(p.value("empresa"), empresa);
    QCOMPARE(p.value("plan").toString(), QString("Básico"));
    QVERIFY(p.value("usado").toInteger() > 0);
    // 10 GiB is 10 × 1024³ = 10737418240 bytes; the 10ll literal makes the product 64-bit, so it
    // does not overflow int.
    QCOMPARE(p.value("total").toInteger(), 10ll * 1024 * 1024 * 1024);
    QCOMPARE(p.value("dos_pasos"), QJsonValue(false));
    QCOMPARE(p.value("eliminable"), QJsonValue(true));
    QCOMPARE(p.value("dias").toInt(), 30);
    QCOMPARE(p.value("solas"), QJsonValue(QJsonArray{}));
    // No deletion is pending yet, because the deletion tests run later and cancel their schedule
    // before they finish.
    QVERIFY(!p.contains("eliminar_en"));
  }

  void cambiarNombre_data() {
    QTest::addColumn<QByteArray>("cuerpo");
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("nombre");
    // Surrounding spaces are trimmed before the name is stored; names that are blank, not text, or
    // in broken JSON are refused.
    QTest::newRow("se recorta") << QByteArray(R"({"nombre":"  Beto R.  "})") << 200 << "Beto R.";
    QTest::newRow("vacío") << QByteArray(R"({"nombre":"   "})") << 400 << "";
    QTest::newRow("no es texto") << QByteArray(R"({"nombre":5})") << 400 << "";
    QTest::newRow("JSON roto") << QByteArray(R"({"nombre":)") << 400 << "";
  }
  void cambiarNombre() {
    QFETCH(QByteArray, cuerpo);
    QFETCH(int, estado);
    QFETCH(QString, nombre);
    const QString antes = s.pedir("GET", "/api/user", {}, {}, token("beto")).objeto().value("name").toString();
    const auto r = s.pedir("PATCH", "/api/perfil", cuerpo, "application/json", token("beto"));
    QCOMPARE(r.estado, estado);
    const QString ahora = s.pedir("GET", "/api/user", {}, {}, token("beto")).objeto().value("name").toString();
    // A refused change must leave the name as it was, and /api/perfil must report the same value
    // under "nombre" as /api/user does under "name".
    QCOMPARE(ahora, estado == 200 ? nombre : antes);
    QCOMPARE(s.pedir("GET", "/api/perfil", {}, {}, token("beto")).objeto().value("nombre").toString(), ahora);
  }

  void eliminarCuentaConElCodigoDelCorreo() {
    const QString t = token("carla");
    QCOMPARE(s.pedir("POST", "/api/cuenta/eliminar/codigo", {}, {}, t).estado, 200);
    // Sent mail lands as files in the buzon folder under the service data. This is the first code
    // carla requests in this run, so exactly one message must match.
    const QStringList correos = QDir(s.datos() + "/buzon").entryList({"carla@vexo.test-*.txt"}, QDir::Files);
    QCOMPARE(correos.size(), 1);
    QFile correo(s.datos() + "/buzon/" + correos.first());
    QVERIFY(correo.open(QIODevice::ReadOnly));
    // The code is the first standalone six-digit number in the mail body.
    const auto m = QRegularExpression(R"(\b(\d{6})\b)").match(QString::fromUtf8(correo.readAll()));
    QVERIFY(m.hasMatch());
    const QString codigo = m.captured(1);
    // A wrong code is built by adding one, wrapping at a million and padding with zeros. For
    // example, 004217 becomes 004218 and 999999 becomes 000000, so it always differs from the real
    // code.
    const QString otro = QString("%1").arg((codigo.toInt() + 1) % 1000000, 6, 10, QLatin1Char('0'));

    auto r = s.json("POST", "/api/cuenta/eliminar", {{"codigo", otro}}, t);
    QCOMPARE(r.estado, 400);
    QCOMPARE(r.error(), QString("Código incorrecto."));
    QCOMPARE(s.json("POST", "/api/cuenta/eliminar", {{"codigo", codigo}}, t).estado, 200);
    const qint64 cuando = s.pedir("GET", "/api/perfil", {}, {}, t).objeto().value("eliminar_en").toInteger();
    // The scheduled deletion must fall 30 days (2592000 seconds) from now, matching "dias" in the
    // profile, within two minutes of tolerance.
    QVERIFY(qAbs(cuando - (QDateTime::currentSecsSinceEpoch() + 30 * 86400)) < 120);
    QCOMPARE(s.json("POST", "/api/cuenta/eliminar", {{"codigo", codigo}}, t).estado, 400);  // used once

    // Cancelling clears eliminar_en, so carla goes back to her starting state for the next slot.
    QCOMPARE(s.pedir("DELETE", "/api/cuenta/eliminar", {}, {}, t).estado, 200);
    QVERIFY(!s.pedir("GET", "/api/perfil", {}, {}, t).objeto().contains("eliminar_en"));
  }

  // Guessing is cut short: after a few wrong codes the code that was mailed no longer works.
  void elCodigoMuereTrasVariosIntentosFallidos() {
    const QString t = token("carla");
    QCOMPARE(s.pedir("POST", "/api/cuenta/eliminar/codigo", {}, {}, t).estado, 200);
    // QDir::Time sorts newest first, so the first entry is this test's mail rather than the one
    // left by the previous slot.
    QStringList correos = QDir(s.datos() + "/buzon").entryList({"carla@vexo.test-*.txt"}, QDir::Files, QDir::Time);
    QVERIFY(!correos.isEmpty());
    QFile correo(s.datos() + "/buzon/" + correos.first());
    QVERIFY(correo.open(QIODevice::ReadOnly));
    const auto m = QRegularExpression(R"(\b(\d{6})\b)").match(QString::fromUtf8(correo.readAll()));
    QVERIFY(m.hasMatch());
    const QString codigo = m.captured(1);
    // Five distinct wrong codes, the real code plus 1 through 5 modulo a million; none can equal
    // the real code.
    for (int i = 1; i <= 5; ++i) {
      const QString otro = QString("%1").arg((codigo.toInt() + i) % 1000000, 6, 10, QLatin1Char('0'));
      QCOMPARE(s.json("POST", "/api/cuenta/eliminar", {{"codigo", otro}}, t).estado, 400);
    }
    // After those failures even the correct code is refused, and no deletion gets scheduled.
    QCOMPARE(s.json("POST", "/api/cuenta/eliminar", {{"codigo", codigo}}, t).estado, 400);
    QVERIFY(!s.pedir("GET", "/api/perfil", {}, {}, t).objeto().contains("eliminar_en"));

    // A new code starts a new count.
    QTest::qWait(5);
    // This second code must appear as the newest file, so the listing below picks its mail and not
    // the one from the first code.
    QCOMPARE(s.pedir("POST", "/api/cuenta/eliminar/codigo", {}, {}, t).estado, 200);
    correos = QDir(s.datos() + "/buzon").entryList({"carla@vexo.test-*.txt"}, QDir::Files, QDir::Time);
    QFile nuevo(s.datos() + "/buzon/" + correos.first());
    QVERIFY(nuevo.open(QIODevice::ReadOnly));
    const QString segundo = QRegularExpression(R"(\b(\d{6})\b)").match(QString::fromUtf8(nuevo.readAll())).captured(1);
    const QString malo = QString("%1").arg((segundo.toInt() + 1) % 1000000, 6, 10, QLatin1Char('0'));
    // A single wrong guess against the new code does not use up its attempts, so the real code
    // still succeeds right after.
    QCOMPARE(s.json("POST", "/api/cuenta/eliminar", {{"codigo", malo}}, t).estado, 400);
    QCOMPARE(s.json("POST", "/api/cuenta/eliminar", {{"codigo", segundo}}, t).estado, 200);
    // Cancels again so carla ends without a pending deletion.
    QCOMPARE(s.pedir("DELETE", "/api/cuenta/eliminar", {}, {}, t).estado, 200);
  }

  void asistenteSoloCitaLoQueLaPersonaPuedeVer_data() {
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QString>("pregunta");
    QTest::addColumn<QStringList>("fuentes");
    // The last two rows ask the same question. Ana's own file matches it, while beto must get no
    // source, because that file is private to ana.
    QTest::newRow("archivo del NAS") << "beto"
                                     << "¿Dónde están las facturas?" << QStringList{"facturas.csv"};
    QTest::newRow("archivo propio por su texto") << "ana"
                                                 << "busque el alquiler" << QStringList{"presupuesto 2026.csv"};
    QTest::newRow("archivo privado de otra persona") << "beto"
                                                     << "busque el alquiler" << QStringList{};
  }
  void asistenteSoloCitaLoQueLaPersonaPuedeVer() {
    QFETCH(QString, quien);
    QFETCH(QString, pregunta);
    QFETCH(QStringList, fuentes);
    const auto r = s.json("POST", "/api/ia/chat",
                          {{"mensaje", pregunta}, {"conversacion_id", QJsonValue::Null}, {"area_id", QJsonValue::Null}},
                          token(quien));
    QCOMPARE(r.estado, 200);
    QVERIFY(r.objeto().value("conversacion_id").isString());
    QVERIFY(!r.objeto().value("texto").toString().isEmpty());
    // A plain question must not report any created items.
    QCOMPARE(r.objeto().value("creados"), QJsonValue(QJsonArray{}));
    QStringList vistas;
    for (const auto& v : r.objeto().value("fuentes").toArray()) {
      const auto f = v.toObject();
      vistas << f.value("nombre").toString();
      // Each cited source must be named in the answer text and must be downloadable by the same
      // person, which the service answers with a 302 redirect.
      QVERIFY(r.objeto().value("texto").toString().contains(f.value("nombre").toString()));
      // Each source can be opened as the person's own scope says.
      const auto enlace = s.pedir(
          "GET", "/api/files/download?ambito=" + f.value("ambito").toString() + "&id=" + f.value("id").toString(), {},
          {}, token(quien));
      QCOMPARE(enlace.estado, 302);
    }
    QCOMPARE(vistas, fuentes);
  }

  // The reply to the first message gives a conversation id, and sending it back continues the same
  // conversation. The listing titles it after the first message, the stored history alternates
  // user and assistant turns, other people get 404, and the owner can report a reply.
  void conversacionSeGuardaYSeRetoma() {
    const QString t = token("ana");
    const auto primera = s.json("POST", "/api/ia/chat", {{"mensaje", "facturas"}}, t);
    const QString id = primera.objeto().value("conversacion_id").toString();
    QVERIFY(!id.isEmpty());
    const auto segunda = s.json("POST", "/api/ia/chat", {{"mensaje", "plan"}, {"conversacion_id", id}}, t);
    QCOMPARE(segunda.objeto().value("conversacion_id").toString(), id);

    bool listada = false;
    for (const auto& v : s.pedir("GET", "/api/ia/conversaciones", {}, {}, t).lista())
      listada = listada || (v.toObject().value("id").toString() == id && v.toObject().value("titulo") == "facturas");
    QVERIFY(listada);
    const auto guardada = s.pedir("GET", "/api/ia/conversaciones/" + id, {}, {}, t).objeto();
    QStringList roles;
    for (const auto& m : guardada.value("mensajes").toArray()) roles << m.toObject().value("rol").toString();
    QCOMPARE(roles, (QStringList{"usuario", "asistente", "usuario", "asistente"}));
    QCOMPARE(s.pedir("GET", "/api/ia/conversaciones/" + id, {}, {}, token("beto")).estado, 404);
    QCOMPARE(
        s.json("POST", "/api/ia/reportar", {{"conversacion_id", id}, {"texto", "x"}, {"motivo", "falso"}}, t).estado,
        200);
  }

  void asistenteNoDisponible_data() {
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QString>("area");
    QTest::addColumn<int>("estado");
    // carla has no company, so the assistant is forbidden for her; ana may use it, but not scoped
    // to Legal, which is not readable.
    QTest::newRow("sin empresa") << "carla"
                                 << "" << 403;
    QTest::newRow("área que no se puede leer") << "ana"
                                               << "Legal" << 400;
  }
  void asistenteNoDisponible() {
    QFETCH(QString, quien);
    QFETCH(QString, area);
    QFETCH(int, estado);
    QJsonObject cuerpo{{"mensaje", "hola"}};
    if (!area.isEmpty()) cuerpo["area_id"] = areaId(area);
    const auto r = s.json("POST", "/api/ia/chat", cuerpo, token(quien));
    QCOMPARE(r.estado, estado);
    QVERIFY(!r.error().isEmpty());
    // Even when chat is refused, the notice endpoint still answers with a list of providers.
    QVERIFY(s.pedir("GET", "/api/ia/aviso", {}, {}, token(quien)).objeto().value("proveedores").isArray());
  }
};

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication, so the tests run without any GUI.
QTEST_GUILESS_MAIN(TestCuenta)
#include "tst_cuenta.moc"
