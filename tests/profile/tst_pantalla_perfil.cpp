// The profile, account-deletion and blocked-people screens driven without a
// window: the service is the scripted responder, the dialogs answer from a script.

#include "esperar.h"
#include "files/abridor.h"
#include "interaccion_informe.h"
#include "profile/bloqueados_page.h"
#include "profile/eliminar_cuenta_page.h"
#include "profile/perfil_page.h"
#include "responder.h"
#include "service/api.h"
#include "shell/navegador.h"

#include <QJsonDocument>
#include <QTest>

namespace {
// Complete profile used by default: 1536 bytes used of 1048576, two-step sign-in on, deletable, a
// 30-day period and no companies where the user is alone.
const QByteArray kPerfil = R"({"nombre": "Ana María", "correo": "ana@vexo.test", "empresa": "Acme", "plan": "Básico",
  "usado": 1536, "total": 1048576, "dos_pasos": true, "eliminable": true, "dias": 30, "solas": []})";
const QByteArray kOk = R"({"ok": true})";
}

// Drives the page states against the scripted Responder, with one Api installed for the whole run.
// `init` restores the session, the dialog seam, the default answers and the navigation stack
// before each slot, so one slot's sign-out or rescripting does not leak into the next.
class TstPantallaPerfil : public QObject {
    Q_OBJECT
    Responder servicio;
    // Recreated in `init`. In `cleanup` it is uninstalled before it is deleted, so the seam never
    // points at freed memory.
    InteraccionInforme *ui = nullptr;
    // Shared with the Api, so tests can read back what was persisted, such as "nombre".
    std::shared_ptr<AlmacenMemoria> almacen;
    // URLs that the opener stub receives in place of launching a browser.
    QList<QUrl> abiertas;

    // Counts recorded requests that match both method and path; each match adds the bool as 1.
    int cuantos(const QByteArray &metodo, const QByteArray &ruta) const
    {
        int n = 0;
        for (const PedidoGrabado &p : servicio.pedidos)
            n += p.metodo == metodo && p.ruta() == ruta;
        return n;
    }
    // Fills storage with a token and name and loads the session. Because `init` calls this, every
    // slot starts signed in, even after a slot that signed out.
    void sesion()
    {
        almacen->datos.insert("token", "tok");
        almacen->datos.insert("nombre", "Ana María");
        QVERIFY(esperar(Api::i().cargarSesion()));
    }
    // Scripts the profile body, makes a state active and waits for its first load. The returned
    // page is then already filled.
    std::unique_ptr<PerfilPageState> perfil(const QByteArray &cuerpo)
    {
        servicio.siempre("/api/perfil", 200, cuerpo);
        auto e = std::make_unique<PerfilPageState>();
        e->setActiva(true);
        esperar(e->_cargar());
        return e;
    }

private Q_SLOTS:
    void initTestCase()
    {
        almacen = std::make_shared<AlmacenMemoria>();
        Api::instalar(new Api(servicio.base(), almacen));
        // Returning true reports the URL as opened.
        instalarAbridor([this](const QUrl &u) {
            abiertas.append(u);
            return true;
        });
    }
    void init()
    {
        sesion();
        ui = new InteraccionInforme;
        instalarInteraccion(ui);
        // Cleared after `sesion()`, so the counts in each slot start at zero.
        servicio.pedidos.clear();
        abiertas.clear();
        servicio.siempre("/api/perfil", 200, kPerfil);
        servicio.siempre("/api/cuenta/eliminar", 200, kOk);
        servicio.siempre("/api/cuenta/eliminar/codigo", 200, kOk);
        servicio.siempre("/api/auth/logout", 200, kOk);
        Navegador::i().reemplazarTodo("InicioPage");
    }
    void cleanup()
    {
        instalarInteraccion(nullptr);
        delete ui;
    }

    // ------------------------------------------------------------ profile

    void filasDeUnPerfil()
    {
        auto e = perfil(kPerfil);
        QVERIFY(e->hayDatos());
        QCOMPARE(e->nombreMostrado(), QStringLiteral("Ana María"));
        // The initial is the first letter of the name.
        QCOMPARE(e->inicial(), QStringLiteral("A"));
        QCOMPARE(e->correo(), QStringLiteral("ana@vexo.test"));
        QCOMPARE(e->empresaLinea(), QStringLiteral("Acme"));
        // The plan name is shown behind "Plan ".
        QCOMPARE(e->tituloEspacio(), QStringLiteral("Plan Básico"));
        QCOMPARE(e->dosPasos(), QStringLiteral("Dos pasos: activada"));
        QVERIFY(!e->hayEliminacion());
        QVERIFY(e->puedeEliminar());
    }

    // Members left out of the profile: "carla" still gives an upper-case "C". With no plan the
    // title is "Espacio", with no company the support line appears, and a missing `dos_pasos` or
    // `eliminable` counts as off.
    void faltantes()
    {
        auto e = perfil(R"({"nombre": "carla", "usado": 0})");
        QCOMPARE(e->inicial(), QStringLiteral("C"));
        QCOMPARE(e->tituloEspacio(), QStringLiteral("Espacio"));
        QCOMPARE(e->empresaLinea(), QStringLiteral("Sin empresa: escriba a ") + PerfilPageState::correoSoporte()
                                        + QStringLiteral(" para que se la asignen."));
        QVERIFY(!PerfilPageState::correoSoporte().isEmpty());
        QCOMPARE(e->dosPasos(), QStringLiteral("Dos pasos: apagada"));
        QVERIFY(!e->puedeEliminar());
    }

    // With no usable total (0 or missing) there is no bar and only the used amount is shown, e.g.
    // 2048 → "2.0 KB". With nothing known at all, the line is "—". 512.9 of 1024 shows "512 B" and
    // a fraction of exactly 0.5, so the used amount is cut to whole bytes before dividing. 4096 of
    // 1024 is capped at 1.0.
    void lineaDeUso_data()
    {
        QTest::addColumn<QByteArray>("miembros");
        QTest::addColumn<QString>("linea");
        QTest::addColumn<bool>("barra");
        QTest::addColumn<double>("fraccion");
        QTest::newRow("total 0") << QByteArray(R"("usado": 2048, "total": 0)") << "2.0 KB" << false << 0.0;
        QTest::newRow("sin total") << QByteArray(R"("usado": 2048)") << "2.0 KB" << false << 0.0;
        QTest::newRow("nada usado") << QByteArray(R"("total": 0)") << "—" << false << 0.0;
        QTest::newRow("mitad") << QByteArray(R"("usado": 512.9, "total": 1024)") << "512 B de 1.0 KB" << true << 0.5;
        QTest::newRow("pasado") << QByteArray(R"("usado": 4096, "total": 1024)") << "4.0 KB de 1.0 KB" << true << 1.0;
        QTest::newRow("sin usado") << QByteArray(R"("total": 1024)") << "— de 1.0 KB" << true << 0.0;
    }
    void lineaDeUso()
    {
        QFETCH(QByteArray, miembros);
        QFETCH(QString, linea);
        QFETCH(bool, barra);
        QFETCH(double, fraccion);
        auto e = perfil("{" + miembros + "}");
        QCOMPARE(e->lineaUso(), linea);
        QCOMPARE(e->hayBarra(), barra);
        QCOMPARE(e->fraccion(), fraccion);
    }

    // Midnight UTC on 1 March is 01:00 the same day in Madrid (UTC+1) but 19:00 on 28 February in
    // Bogotá (UTC-5). The date format is day/month/year.
    void diaEnCadaZona_data()
    {
        QTest::addColumn<QByteArray>("zona");
        QTest::addColumn<QString>("dia");
        QTest::newRow("UTC") << QByteArray("UTC") << "01/03/2025";
        QTest::newRow("este") << QByteArray("Europe/Madrid") << "01/03/2025";
        QTest::newRow("oeste") << QByteArray("America/Bogota") << "28/02/2025";
    }
    void diaEnCadaZona()
    {
        QFETCH(QByteArray, zona);
        QFETCH(QString, dia);
        const qint64 marzo = 1740787200; // 2025-03-01T00:00:00Z
        const QTimeZone z(zona);
        QVERIFY(z.isValid());
        QCOMPARE(PerfilPageState::_dia(marzo, z), dia);
        // The program's own form follows the machine's zone.
        const QByteArray antes = qgetenv("TZ");
        qputenv("TZ", zona);
        tzset();
        QCOMPARE(PerfilPageState::_dia(marzo), dia);
        qputenv("TZ", antes);
        tzset();
    }

    // `eliminar_en` carries fractional seconds. The expected line uses the whole second,
    // 1740787200. Before cancelling, the profile is rescripted without `eliminar_en`, so the
    // reload after the DELETE clears the scheduled deletion.
    void eliminacionProgramadaYCancelar()
    {
        auto e = perfil(R"({"nombre": "Carla", "eliminable": true, "eliminar_en": 1740787200.7})");
        QVERIFY(e->hayEliminacion());
        QVERIFY(!e->puedeEliminar());
        QCOMPARE(e->lineaEliminacion(), QStringLiteral("Su cuenta se eliminará el ") + PerfilPageState::_dia(1740787200)
                                            + QStringLiteral("."));
        servicio.siempre("/api/perfil", 200, R"({"nombre": "Carla", "eliminable": true})");
        esperar(e->_hacer([]() { return Api::i().cancelarEliminacion(); }, "La eliminación se canceló"));
        QCOMPARE(cuantos("DELETE", "/api/cuenta/eliminar"), 1);
        QCOMPARE(ui->avisos, QStringList{"La eliminación se canceló"});
        QVERIFY(!e->hayEliminacion());
        QVERIFY(e->puedeEliminar());
    }

    // A 200 reply carrying HTML instead of JSON gives the connection message. The displayed name
    // then comes from the stored session. Once a load has succeeded, a 503 keeps the loaded data
    // and shows the service's own error text.
    void sinConexionAlPrincipio()
    {
        servicio.siempre("/api/perfil", RespuestaGuion{200, "text/html", "<html>", {}, false});
        PerfilPageState e;
        esperar(e._cargar());
        QVERIFY(!e.hayDatos());
        QCOMPARE(e.error(), QStringLiteral("Sin conexión con vexo. Revise su internet."));
        QCOMPARE(e.nombreMostrado(), QStringLiteral("Ana María"));
        // A later failure keeps the profile under the service's message.
        servicio.siempre("/api/perfil", 200, kPerfil);
        esperar(e._cargar());
        QVERIFY(e.hayDatos() && !e.hayError());
        servicio.siempre("/api/perfil", 503, R"({"error": "Mantenimiento."})");
        esperar(e._cargar());
        QVERIFY(e.hayDatos());
        QCOMPARE(e.error(), QStringLiteral("Mantenimiento."));
    }

    // The answer is trimmed, so "  Ana Paz  " saves "Ana Paz". Repeating the same name still sends
    // one PATCH. A blank answer sends nothing. A null answer queues nothing, which stands for a
    // dismissed dialog, and also sends nothing.
    void renombrar_data()
    {
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<int>("pedidos");
        QTest::addColumn<QString>("nombre");
        QTest::newRow("otro") << "  Ana Paz  " << 1 << "Ana Paz";
        QTest::newRow("el mismo") << "Ana María" << 1 << "Ana María";
        QTest::newRow("en blanco") << "   " << 0 << "Ana María";
        QTest::newRow("descartado") << QString() << 0 << "Ana María";
    }
    void renombrar()
    {
        QFETCH(QString, respuesta);
        QFETCH(int, pedidos);
        QFETCH(QString, nombre);
        servicio.siempre("/api/perfil", 200, kPerfil);
        auto e = perfil(kPerfil);
        if (!respuesta.isNull())
            ui->textos.enqueue(respuesta);
        esperar(e->_nombre());
        // The dialog is recorded as kind|title|button|current name, so the field opens filled with
        // "Ana María".
        QCOMPARE(ui->pedidos.value(0), QStringLiteral("texto|Su nombre|Guardar|Ana María"));
        QCOMPARE(cuantos("PATCH", "/api/perfil"), pedidos);
        QCOMPARE(ui->avisos, pedidos ? QStringList{"Nombre guardado"} : QStringList{});
        QCOMPARE(Api::i().nombre(), nombre);
        QCOMPARE(almacen->datos.value("nombre").toString(), nombre);
        if (pedidos) {
            for (const PedidoGrabado &p : servicio.pedidosA("/api/perfil")) {
                if (p.metodo == "PATCH")
                    QCOMPARE(p.cuerpo, QJsonDocument(QJsonObject{{"nombre", nombre}}).toJson(QJsonDocument::Compact));
            }
        }
    }

    // A rejected rename shows the service text behind "ERROR ", and leaves the name in the Api and
    // in storage unchanged. The two GETs are the first load and the reload that follows the failed
    // PATCH.
    void renombrarFallidoNoCambiaNada()
    {
        auto e = perfil(kPerfil);
        ui->textos.enqueue("Otra");
        servicio.siempre("/api/perfil", 400, R"({"error": "El nombre es demasiado largo."})");
        esperar(e->_nombre());
        QCOMPARE(ui->avisos, QStringList{"ERROR El nombre es demasiado largo."});
        QCOMPARE(Api::i().nombre(), QStringLiteral("Ana María"));
        QCOMPARE(almacen->datos.value("nombre").toString(), QStringLiteral("Ana María"));
        // The profile is reloaded all the same.
        QCOMPARE(cuantos("GET", "/api/perfil"), 2);
    }

    void paginasDelServicioYPantallasApiladas()
    {
        auto e = perfil(kPerfil);
        e->web("/privacidad");
        e->web("/profile");
        // Each path is joined to the service base before it reaches the opener, in call order.
        QCOMPARE(abiertas, (QList<QUrl>{QUrl(servicio.base() + "/privacidad"), QUrl(servicio.base() + "/profile")}));
        e->abrirBloqueados();
        QCOMPARE(Navegador::i().pila().last(), QStringLiteral("BloqueadosPage"));
        e->abrirEliminar();
        QCOMPARE(Navegador::i().pila().last(), QStringLiteral("EliminarCuentaPage"));
    }

    // A JSON array where an object is expected must raise FalloRespuesta. The test fails if the
    // call succeeds or if it raises ApiError.
    void respuestaSinFormaNoEsApiError()
    {
        servicio.siempre("/api/perfil", 200, "[1, 2]");
        try {
            esperar(Api::i().perfil());
            QFAIL("no falló");
        } catch (const ApiError &) {
            QFAIL("un ApiError");
        } catch (const FalloRespuesta &) {
        }
    }

    // ------------------------------------------------------------ account deletion

    void vinetas_data()
    {
        // The two fixed bullets are always shown. Each company in "solas" adds one bullet, with
        // its name inserted exactly as sent, markup included. A missing or empty list adds none.
        QTest::addColumn<QByteArray>("solas");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("sin solas") << QByteArray() << QStringList{};
        QTest::newRow("vacía") << QByteArray(R"(, "solas": [])") << QStringList{};
        QTest::newRow("dos") << QByteArray(R"(, "solas": ["Acme", "<b>Beta</b>"])")
                             << QStringList{"•  La empresa Acme con todos sus archivos, porque usted es la única persona en ella.",
                                            "•  La empresa <b>Beta</b> con todos sus archivos, porque usted es la única persona en ella."};
    }
    void vinetas()
    {
        QFETCH(QByteArray, solas);
        QFETCH(QStringList, extra);
        EliminarCuentaPageState e;
        // Each `solas` value starts with a comma, so it can be appended before the closing brace.
        e.setPerfil(QJsonDocument::fromJson(R"({"correo": "carla@vexo.test", "dias": 30)" + solas + "}").object());
        QCOMPARE(e.cuenta(), QStringLiteral("Cuenta: carla@vexo.test"));
        QCOMPARE(e.plazo(), QStringLiteral("Después de 30 días se borran para siempre:"));
        QCOMPARE(e.vinetas(), QStringList({"•  Sus archivos y carpetas personales, y lo que haya compartido.",
                                           "•  Sus enlaces públicos, conversaciones con el asistente y llaves de acceso."})
                                  + extra);
        QCOMPARE(e.botonCodigo(), QStringLiteral("Enviarme un código para confirmar"));
    }

    // Only ASCII digits are kept, at most six, and deleting is enabled only at six. " 12-34 a5
    // 6\n" becomes "123456", "1234567" loses its seventh digit, and Arabic-Indic digits are
    // dropped completely.
    void campoDeCodigo_data()
    {
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<bool>("habilitado");
        QTest::newRow("cinco") << "12345" << "12345" << false;
        QTest::newRow("seis") << "123456" << "123456" << true;
        QTest::newRow("séptimo") << "1234567" << "123456" << true;
        QTest::newRow("letras") << "abc" << "" << false;
        QTest::newRow("pegado con letras") << " 12-34 a5 6\n" << "123456" << true;
        QTest::newRow("cifras de otra escritura") << "١٢٣٤٥٦" << "" << false;
    }
    void campoDeCodigo()
    {
        QFETCH(QString, tecleado);
        QFETCH(QString, codigo);
        QFETCH(bool, habilitado);
        EliminarCuentaPageState e;
        e.setCodigo(tecleado);
        QCOMPARE(e.codigo(), codigo);
        QCOMPARE(e.puedeEliminar(), habilitado);
    }

    // A 429 shows the service's message and marks nothing as sent. After a successful resend the
    // button label changes, and the partly typed "12" is kept.
    void pedirCodigo()
    {
        EliminarCuentaPageState e;
        servicio.siempre("/api/cuenta/eliminar/codigo", 429, R"({"error": "Espere un momento."})");
        esperar(e._pedirCodigo());
        QVERIFY(!e.codigoEnviado());
        QCOMPARE(e.error(), QStringLiteral("Espere un momento."));
        servicio.siempre("/api/cuenta/eliminar/codigo", 200, kOk);
        e.setCodigo("12");
        esperar(e._pedirCodigo());
        QVERIFY(e.codigoEnviado());
        QVERIFY(!e.hayError());
        QCOMPARE(e.botonCodigo(), QStringLiteral("Enviar otro código"));
        QCOMPARE(e.codigo(), QStringLiteral("12"));
    }

    // While the code request is outstanding, the page reports busy, and deleting is disabled even
    // with six digits. A delete started then must send no POST within 30 ms.
    void ocupadoMientrasPide()
    {
        EliminarCuentaPageState e;
        e.setCodigo("123456");
        servicio.siempre("/api/cuenta/eliminar/codigo", RespuestaGuion{200, "application/json", kOk, {}, true});
        e.pedirCodigo();
        QTRY_VERIFY(e.ocupado());
        QVERIFY(!e.puedeEliminar());
        e.eliminar();
        QTest::qWait(30);
        QCOMPARE(cuantos("POST", "/api/cuenta/eliminar"), 0);
    }

    // A wrong code shows the error without the notice and keeps the session. With the right code,
    // the notice is held open: the session, the busy state and the stack must stay as they were
    // for 100 ms. Sign-out and the switch to the sign-in page happen only after the notice closes,
    // with one logout request.
    void codigoIncorrectoYLuegoElAvisoDaPasoALaSalida()
    {
        EliminarCuentaPageState e;
        e.setPerfil(QJsonDocument::fromJson(R"({"correo": "carla@vexo.test", "dias": 30})").object());
        esperar(e._pedirCodigo());
        e.setCodigo("000000");
        servicio.siempre("/api/cuenta/eliminar", 400, R"({"error": "Código incorrecto."})");
        esperar(e._eliminar());
        QCOMPARE(e.error(), QStringLiteral("Código incorrecto."));
        QVERIFY(ui->informes.isEmpty());
        QVERIFY(Api::i().conectado());

        servicio.siempre("/api/cuenta/eliminar", 200, kOk);
        e.setCodigo("123456");
        ui->cerrarInforme = false;
        e.eliminar();
        QTRY_COMPARE(ui->informes.size(), 1);
        QCOMPARE(ui->informes.first(), QStringLiteral("Su cuenta quedó programada para eliminarse|Tiene 30 días para "
                                                      "arrepentirse: entre de nuevo y, en Perfil, cancele la "
                                                      "eliminación.|Entendido"));
        // The delete request's body holds only the code.
        QCOMPARE(servicio.pedidosA("/api/cuenta/eliminar").last().cuerpo, QByteArray(R"({"codigo":"123456"})"));
        // Nothing happens until "Entendido"; nothing can be pressed meanwhile.
        QTest::qWait(100);
        QVERIFY(Api::i().conectado());
        QVERIFY(e.ocupado());
        QCOMPARE(Navegador::i().pila(), QStringList{"InicioPage"});
        ui->cerrarInforme = true;
        QTRY_COMPARE(Navegador::i().pila(), QStringList{"LoginPage"});
        QVERIFY(!Api::i().conectado());
        QCOMPARE(cuantos("POST", "/api/auth/logout"), 1);
    }

    // ------------------------------------------------------------ blocked people

    void bloqueados()
    {
        servicio.siempre("/api/bloqueos", 200, R"([{"id": 5, "nombre": "<b>Beto</b>"}])");
        servicio.siempre("/api/bloqueos/5", 200, kOk);
        BloqueadosPageState e;
        QCOMPARE(e.fase(), QStringLiteral("cargando"));
        esperar(e._traer());
        QCOMPARE(e.fase(), QStringLiteral("lista"));
        QCOMPARE(e.personasQml().first().toMap().value("id").toString(), QStringLiteral("5"));
        QCOMPARE(e.personasQml().first().toMap().value("nombre").toString(), QStringLiteral("<b>Beto</b>"));

        // A failed unblock keeps the person and says so.
        servicio.siempre("/api/bloqueos/5", 500, R"({"error": "x"})");
        esperar(e._quitar("5"));
        QCOMPARE(ui->avisos, QStringList{"ERROR No se pudo desbloquear. Revise su conexión."});
        QCOMPARE(e.personasQml().size(), 1);

        // Unblocking the only person: the old list stays until the reload arrives, then the hint.
        servicio.siempre("/api/bloqueos/5", 200, kOk);
        servicio.siempre("/api/bloqueos", RespuestaGuion{200, "application/json", "[]", {}, true});
        e.quitar("5");
        // Two GETs: the first load and the reload after the successful DELETE. The old list stays
        // while that reload is pending.
        QTRY_COMPARE(cuantos("GET", "/api/bloqueos"), 2);
        QCOMPARE(e.fase(), QStringLiteral("lista"));
        QCOMPARE(e.personasQml().size(), 1);
        servicio.siempre("/api/bloqueos", 200, "[]");
        e.quitar("5");
        QTRY_COMPARE(e.fase(), QStringLiteral("vacio"));
        // Only the failure message reached `avisos`, so a successful unblock shows no notice.
        QCOMPARE(ui->avisos.size(), 1);
    }

    void bloqueadosFallaConElTextoFijo()
    {
        servicio.siempre("/api/bloqueos", 500, R"({"error": "Otra cosa."})");
        BloqueadosPageState e;
        esperar(e._traer());
        // A 500 gives the phase "fallo", whatever text the service sent.
        QCOMPARE(e.fase(), QStringLiteral("fallo"));
    }

    // Last: it ends the session.
    void sesionVencidaVuelveAlIngreso()
    {
        // A 401 while loading the profile must clear the session and leave only the sign-in page.
        servicio.siempre("/api/perfil", 401, R"({"error": "No autenticado."})");
        PerfilPageState e;
        esperar(e._cargar());
        QTRY_COMPARE(Navegador::i().pila(), QStringList{"LoginPage"});
        QVERIFY(!Api::i().conectado());
    }
};

QTEST_MAIN(TstPantallaPerfil)
#include "tst_pantalla_perfil.moc"
