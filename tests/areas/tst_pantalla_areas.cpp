// The areas screen and the area screen, driven without a window: the service
// is the scripted responder and the dialogs answer from a script.

#include "areas/area_page.h"
#include "areas/areas_page.h"
#include "esperar.h"
#include "files/abridor.h"
#include "files/rutinas.h"
#include "interaccion_guion.h"
#include "responder.h"
#include "sesion_ana.h"
#include "service/api.h"
#include "shell/navegador.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// The ids come once as a number and once as a string, and one name contains markup. The tests
// check that ids become strings ("12"), that a missing `leer` reads as false, and that the name
// appears verbatim inside prompts. `gestionar` true lets the screen make changes.
const QByteArray kAreas = R"({"areas": [
  {"id": 12, "nombre": "Contabilidad", "leer": true},
  {"id": "7", "nombre": "<b>Legal</b>"}
], "gestionar": true, "ia": true})";
// The success body for every area change route.
const QByteArray kOk = R"({"ok": true})";
}

// Drives the screen states against Responder, a local scripted service that records each request
// it gets. The dialogs answer from an InteraccionGuion that is created anew for each test. The
// browser opener is replaced by a lambda that records each URL and returns `abridorAcepta`.
class TstPantallaAreas : public QObject {
    Q_OBJECT
    Responder servicio;
    // Owned here: created in init, and deleted in cleanup only after it has been uninstalled.
    InteraccionGuion *ui = nullptr;
    QList<QUrl> abiertas;
    bool abridorAcepta = true;

    // Counts the recorded requests with this method and path. Each comparison adds 1 when it holds
    // and 0 otherwise.
    int cuantos(const QByteArray &metodo, const QByteArray &ruta) const
    {
        int n = 0;
        for (const PedidoGrabado &p : servicio.pedidos)
            n += p.metodo == metodo && p.ruta() == ruta;
        return n;
    }
    // The screen as the shell builds it: shown, first load done.
    std::unique_ptr<AreasPageState> pantalla()
    {
        // Marked active before its first load, in the same order the shell uses.
        auto e = std::make_unique<AreasPageState>();
        e->setActiva(true);
        esperar(e->_cargar());
        return e;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The first account's session points at the responder, so every Api call in this case
        // reaches the scripted routes.
        QVERIFY(instalarSesionDeAna(servicio.base()));
        instalarAbridor([this](const QUrl &u) {
            abiertas.append(u);
            return abridorAcepta;
        });
        // Navigation starts from a single known page, so a push can be checked as the last entry
        // of the stack.
        Navegador::i().reemplazarTodo("InicioPage");
    }
    void init()
    {
        ui = new InteraccionGuion;
        instalarInteraccion(ui);
        // Each test starts with no recorded requests and no opened URLs, and the opener accepts
        // again.
        servicio.pedidos.clear();
        abiertas.clear();
        abridorAcepta = true;
        // The default answers. Tests override a route by calling `siempre` again on the same path,
        // and rely on the newer answer replacing the older one.
        servicio.siempre("/api/areas", 200, kAreas);
        servicio.siempre("/api/areas/7", 200, kOk);
        servicio.siempre("/api/areas/12", 200, kOk);
        servicio.siempre("/api/ia/aviso", 200, R"({"proveedores": ["OpenAI", "Anthropic"]})");
    }
    void cleanup()
    {
        instalarInteraccion(nullptr);
        delete ui;
        ui = nullptr;
        // The stack is only reset when a test changed it.
        if (Navegador::i().pila() != QStringList{"InicioPage"})
            Navegador::i().reemplazarTodo("InicioPage");
    }

    // ------------------------------------------------------------ loading

    void cargaMuestraLasAreasConSuEtiqueta()
    {
        auto e = pantalla();
        QVERIFY(e->hayLista());
        QVERIFY(e->gestionar());
        QVERIFY(!e->hayError());
        const QVariantList a = e->areasQml();
        QCOMPARE(a.size(), 2);
        // Ids are compared as strings, so the numeric id 12 comes out as "12". The detail label
        // follows from `leer`.
        QCOMPARE(a[0].toMap().value("id").toString(), QStringLiteral("12"));
        QCOMPARE(a[0].toMap().value("detalle").toString(), QStringLiteral("La IA puede leerla"));
        QCOMPARE(a[1].toMap().value("leer").toBool(), false);
        QCOMPARE(a[1].toMap().value("detalle").toString(), QStringLiteral("Solo clasifica"));
    }

    void cargaFallida_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("mensaje");
        // A service error with a message shows that message. A 200 whose `areas` is not a list is
        // reported with the same text as a lost connection.
        QTest::newRow("servicio") << 500 << QByteArray(R"({"error": "Se cayó el servicio."})") << "Se cayó el servicio.";
        QTest::newRow("respuesta sin forma") << 200 << QByteArray(R"({"areas": 3})")
                                             << "Sin conexión con vexo. Revise su internet.";
    }
    void cargaFallida()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, mensaje);
        // Before any list: the error alone.
        servicio.siempre("/api/areas", estado, cuerpo);
        AreasPageState e;
        esperar(e._cargar());
        QVERIFY(!e.hayLista());
        QCOMPARE(e.error(), mensaje);
        // "Reintentar" succeeds: the error goes.
        servicio.siempre("/api/areas", 200, kAreas);
        esperar(e._cargar());
        QVERIFY(e.hayLista());
        QVERIFY(!e.hayError());
        // A later failure keeps the list and the management flag under the error.
        servicio.siempre("/api/areas", estado, cuerpo);
        // A failure after a successful load keeps the list and `gestionar`, so the screen shows
        // the error over the old data.
        esperar(e._cargar());
        QCOMPARE(e.error(), mensaje);
        QCOMPARE(e.areasQml().size(), 2);
        QVERIFY(e.gestionar());
    }

    void volverALaPestanaRecarga()
    {
        AreasPageState e;
        e.setActiva(true);
        // `iniciar` starts the load without awaiting it, which is why the checks below poll with
        // QTRY.
        e.iniciar();
        QTRY_COMPARE(cuantos("GET", "/api/areas"), 1);
        QTRY_VERIFY(e.hayLista());
        // Going inactive and then active again triggers exactly one more load.
        e.setActiva(false);
        e.setActiva(true);
        QTRY_COMPARE(cuantos("GET", "/api/areas"), 2);
    }

    void abrirApilaLaPantallaDelArea()
    {
        auto e = pantalla();
        // The area is chosen by its index in the list.
        e->abrir(1);
        QCOMPARE(Navegador::i().pila().last(), QStringLiteral("AreaPage"));
    }

    // ------------------------------------------------------------ changes

    void confirmacionDeLectura_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("aviso");
        QTest::addColumn<QString>("nombrados");
        // With no providers, or when the notice request fails, the prompt falls back to a generic
        // phrase. Otherwise the names are joined with ", ", so row "dos" gives "A, B".
        QTest::newRow("ninguno") << 200 << QByteArray(R"({"proveedores": []})")
                                 << "sus proveedores de inteligencia artificial";
        QTest::newRow("uno") << 200 << QByteArray(R"({"proveedores": ["OpenAI"]})") << "OpenAI";
        QTest::newRow("dos") << 200 << QByteArray(R"({"proveedores": ["A", "B"]})") << "A, B";
        QTest::newRow("falla") << 503 << QByteArray(R"({"error": "x"})") << "sus proveedores de inteligencia artificial";
    }
    void confirmacionDeLectura()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, aviso);
        QFETCH(QString, nombrados);
        servicio.siempre("/api/ia/aviso", estado, aviso);
        auto e = pantalla();
        // Declining the prompt must send no change and show no notice. Prompts are recorded as
        // kind|title|text|button|.
        ui->confirmaciones.enqueue(false);
        esperar(e->_leer(e->listaAreas()->at(1), true));
        QCOMPARE(ui->pedidos.size(), 1);
        const QString esperado = "confirmar|¿Permitir que la IA lea «<b>Legal</b>»?|El texto de sus archivos, también los "
                                 "personales que otras personas clasificaron ahí, se enviará a Quiren y a "
            + nombrados + " para buscar y responder. Consume el cupo del plan.|Permitir|";
        QCOMPARE(ui->pedidos.first(), esperado);
        QCOMPARE(ui->avisos, QStringList{});
    }

    void cancelarNoEnviaNada_data()
    {
        QTest::addColumn<QString>("gesto");
        // An empty answer queues nothing, which the test treats as a dismissed dialog. A blank
        // answer counts as no name at all.
        QTest::addColumn<QString>("respuesta"); // for the create dialog; empty: dismissed
        QTest::newRow("crear descartado") << "crear" << "";
        QTest::newRow("crear en blanco") << "crear" << "   ";
        QTest::newRow("borrar") << "borrar" << "";
        QTest::newRow("encender") << "encender" << "";
        QTest::newRow("apagar") << "apagar" << "";
    }
    void cancelarNoEnviaNada()
    {
        QFETCH(QString, gesto);
        QFETCH(QString, respuesta);
        auto e = pantalla();
        const Area contabilidad = e->listaAreas()->at(0);
        const Area legal = e->listaAreas()->at(1);
        // No confirmation is queued in any row, so every confirmation dialog here is declined.
        if (!respuesta.isEmpty())
            ui->textos.enqueue(respuesta);
        if (gesto == "crear")
            esperar(e->_crear());
        else if (gesto == "borrar")
            esperar(e->_borrar(legal));
        else if (gesto == "encender")
            esperar(e->_leer(legal, true));
        else
            esperar(e->_leer(contabilidad, false));
        // GET requests are only loads; any other method would be a change that should not have
        // been sent.
        for (const PedidoGrabado &p : servicio.pedidos)
            QVERIFY2(p.metodo == "GET", p.destino.constData());
        QCOMPARE(ui->avisos, QStringList{});
        QVERIFY(!e->ocupado());
        // The switch shows the stored flag, not the gesture.
        QCOMPARE(e->areasQml()[0].toMap().value("leer").toBool(), true);
        QCOMPARE(e->areasQml()[1].toMap().value("leer").toBool(), false);
    }

    void textosDeConfirmacion()
    {
        auto e = pantalla();
        // Nothing is queued, so all three dialogs are declined, but their prompts are still
        // recorded in this order.
        esperar(e->_borrar(e->listaAreas()->at(1)));
        esperar(e->_leer(e->listaAreas()->at(0), false));
        esperar(e->_crear());
        QCOMPARE(ui->pedidos.value(0), QStringLiteral("confirmar|¿Borrar el área «<b>Legal</b>»?|Sus archivos quedan sin área "
                                                      "y el asistente deja de usarlos. Los archivos no se borran.|Borrar área|"));
        QCOMPARE(ui->pedidos.value(1), QStringLiteral("confirmar|¿Apagar la lectura de «Contabilidad»?|Dejará de leer sus "
                                                      "archivos y se borrará lo que ya había indexado. Los archivos no se "
                                                      "borran.|Apagar|"));
        QCOMPARE(ui->pedidos.value(2), QStringLiteral("texto|Nueva área|Crear|"));
    }

    void cambiosConfirmados_data()
    {
        QTest::addColumn<QString>("gesto");
        QTest::addColumn<QByteArray>("metodo");
        QTest::addColumn<QByteArray>("ruta");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("aviso");
        // The create dialog's answer "  Contratos " is trimmed before sending. A delete request
        // has an empty body.
        QTest::newRow("crear") << "crear" << QByteArray("POST") << QByteArray("/api/areas")
                               << QByteArray(R"({"nombre":"Contratos"})") << "Área creada";
        QTest::newRow("borrar") << "borrar" << QByteArray("DELETE") << QByteArray("/api/areas/7") << QByteArray()
                                << "Área borrada";
        QTest::newRow("encender") << "encender" << QByteArray("PATCH") << QByteArray("/api/areas/7")
                                  << QByteArray(R"({"leer":true})") << "Sus archivos quedaron en cola para leerse";
        QTest::newRow("apagar") << "apagar" << QByteArray("PATCH") << QByteArray("/api/areas/12")
                                << QByteArray(R"({"leer":false})") << "La IA ya no lee esta área";
    }
    void cambiosConfirmados()
    {
        QFETCH(QString, gesto);
        QFETCH(QByteArray, metodo);
        QFETCH(QByteArray, ruta);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, aviso);
        auto e = pantalla();
        // Both answers are queued for every row; the one a row does not use stays unread and goes
        // away with `ui` in cleanup.
        ui->textos.enqueue("  Contratos ");
        ui->confirmaciones.enqueue(true);
        // Counted before the change, so `cargas + 1` proves that exactly one reload followed it.
        const int cargas = cuantos("GET", "/api/areas");
        QCoro::Task<> t = gesto == "crear"    ? e->_crear()
                        : gesto == "borrar"   ? e->_borrar(e->listaAreas()->at(1))
                        : gesto == "encender" ? e->_leer(e->listaAreas()->at(1), true)
                                              : e->_leer(e->listaAreas()->at(0), false);
        esperar(std::move(t));
        QCOMPARE(cuantos(metodo, ruta), 1);
        for (const PedidoGrabado &p : servicio.pedidos) {
            if (p.metodo == metodo && p.ruta() == ruta)
                QCOMPARE(p.cuerpo, cuerpo);
        }
        QCOMPARE(cuantos("GET", "/api/areas"), cargas + 1);
        QCOMPARE(ui->avisos, QStringList{aviso});
        QVERIFY(!e->ocupado());
    }

    void cambioFallidoRecargaYMuestraElMensaje_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("servicio") << 403 << QByteArray(R"({"error": "No tiene permiso para gestionar las áreas."})")
                                  << "ERROR No tiene permiso para gestionar las áreas.";
        // A body that is not JSON falls back to a generic server error message that includes the
        // status code.
        QTest::newRow("sin forma") << 502 << QByteArray("<html>") << "ERROR Error del servidor (502)";
    }
    void cambioFallidoRecargaYMuestraElMensaje()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, aviso);
        auto e = pantalla();
        servicio.siempre("/api/areas/7", estado, cuerpo);
        ui->confirmaciones.enqueue(true);
        const int cargas = cuantos("GET", "/api/areas");
        esperar(e->_borrar(e->listaAreas()->at(1)));
        // The list reloads even when the change failed.
        QCOMPARE(cuantos("GET", "/api/areas"), cargas + 1);
        QCOMPARE(ui->avisos, QStringList{aviso});
        QVERIFY(!e->ocupado());
    }

    void cambioSinConexion()
    {
        auto e = pantalla();
        // A connection failure thrown inside the change becomes a generic connection message. The
        // success notice passed in is never shown.
        esperar(e->_hacer([]() -> QCoro::Task<> { throw FalloConexion("sin red"); }, "Área borrada"));
        QCOMPARE(ui->avisos, QStringList{"ERROR No se pudo completar. Revise su conexión."});
    }

    void ocupadoMientrasCorreElCambio()
    {
        auto e = pantalla();
        // This answer must leave the delete pending, because the checks below need the screen
        // still busy after the request has been recorded.
        servicio.siempre("/api/areas/7", RespuestaGuion{200, "application/json", kOk, {}, true});
        ui->confirmaciones.enqueue(true);
        e->borrar(1);
        QTRY_COMPARE(cuantos("DELETE", "/api/areas/7"), 1);
        QVERIFY(e->ocupado());
        // A second change does not start while one runs.
        e->borrar(0);
        e->leer(0, false);
        e->crear();
        // Leaves time for any change that started wrongly to open its dialog. Only the first
        // confirmation prompt may appear.
        QTest::qWait(50);
        QCOMPARE(ui->pedidos.size(), 1);
    }

    // ------------------------------------------------------------ one area

    void detalleDeUnArchivo_data()
    {
        QTest::addColumn<QString>("ambito");
        QTest::addColumn<qint64>("tamano");
        QTest::addColumn<QString>("detalle");
        // 1536 bytes is 1536 / 1024 = 1.5 KB, and 2048 bytes gives 2.0 KB. Fewer bytes than that
        // are shown as B, and zero shows a dash. "nas" is shown as Empresa, while an empty scope
        // and "compartido" are both Mis archivos.
        QTest::newRow("empresa") << "nas" << qint64(1536) << "Empresa · 1.5 KB";
        QTest::newRow("propio") << "" << qint64(10) << "Mis archivos · 10 B";
        QTest::newRow("compartido") << "compartido" << qint64(2048) << "Mis archivos · 2.0 KB";
        QTest::newRow("vacío") << "nas" << qint64(0) << "Empresa · —";
    }
    void detalleDeUnArchivo()
    {
        QFETCH(QString, ambito);
        QFETCH(qint64, tamano);
        QFETCH(QString, detalle);
        VexoItem it;
        it.ambito = ambito;
        it.tamano = tamano;
        QCOMPARE(AreaPageState::detalle(it), detalle);
    }

    void areaVaciaFallidaYReintentar()
    {
        servicio.siempre("/api/areas/7/archivos", 404, R"({"error": "El área no existe."})");
        AreaPageState e;
        e.setAreaId("7");
        e.traer();
        // The phase turns to "cargando" as soon as `traer` is called, before any reply arrives. It
        // then becomes "fallo" and carries the service's message.
        QCOMPARE(e.fase(), QStringLiteral("cargando"));
        QTRY_COMPARE(e.fase(), QStringLiteral("fallo"));
        QCOMPARE(e.mensaje(), QStringLiteral("El área no existe."));
        servicio.siempre("/api/areas/7/archivos", 200, "[]");
        e.traer();
        QCOMPARE(e.fase(), QStringLiteral("cargando"));
        // An empty array gives the "vacio" phase rather than "lista".
        QTRY_COMPARE(e.fase(), QStringLiteral("vacio"));
    }

    void tocarVeOdescarga()
    {
        // The first item has no `vista`, so touching it downloads the file. The second has `vista`
        // "texto", so it opens in the viewer.
        servicio.siempre("/api/areas/7/archivos", 200, R"([
          {"id": "1", "name": "contrato.pdf", "type": "file", "size": 900, "ambito": ""},
          {"id": "2", "name": "notas.txt", "type": "file", "size": 12, "vista": "texto", "ambito": "nas"}
        ])");
        // The download route answers with a redirect. The opener must receive the Location value,
        // not the Api's own URL.
        RespuestaGuion redireccion{302, "text/plain", "", {{"Location", "https://vexo.test/descargas/1"}}, false};
        servicio.siempre("/api/files/download", redireccion);
        AreaPageState e;
        e.setAreaId("7");
        esperar(e._traer());
        QCOMPARE(e.fase(), QStringLiteral("lista"));
        QCOMPARE(e.filas().at(0).toMap().value("icono").toString(), QStringLiteral("picture_as_pdf"));
        // Without a view: the download goes to the browser.
        e.abrir(0);
        QTRY_COMPARE(abiertas.size(), 1);
        QCOMPARE(abiertas.first(), QUrl("https://vexo.test/descargas/1"));
        // The download request carries no `ver=1` parameter.
        QVERIFY(!servicio.pedidos.last().destino.contains("ver=1"));
        // With a view: the viewer, in the item's own scope.
        e.abrir(1);
        QTRY_COMPARE(Navegador::i().pila().last(), QStringLiteral("VisorPage"));
        // Returns to the previous page so the stack is left as it was.
        Navegador::i().atras();
        // The browser refuses: the download's own words.
        abridorAcepta = false;
        e.descargar(0);
        QTRY_COMPARE(ui->avisos, QStringList{"ERROR No se pudo abrir el navegador para descargar."});
    }

    void accionDeArchivoFallidaSinServicio()
    {
        AreaPageState e;
        // Any connection failure during a file action becomes the generic open-file message.
        esperar(e._intentar([]() -> QCoro::Task<> { throw FalloConexion("sin red"); }));
        QCOMPARE(ui->avisos, QStringList{"ERROR No se pudo abrir el archivo."});
    }

    // ------------------------------------------------------------ service operations

    void respuestasSinForma_data()
    {
        QTest::addColumn<QByteArray>("ruta");
        QTest::addColumn<QByteArray>("cuerpo");
        // Each body has the right status but the wrong shape.
        QTest::newRow("áreas sin lista") << QByteArray("/api/areas") << QByteArray(R"({"gestionar": true})");
        QTest::newRow("áreas no objeto") << QByteArray("/api/areas") << QByteArray("[]");
        QTest::newRow("proveedores sin lista") << QByteArray("/api/ia/aviso") << QByteArray(R"({"proveedores": "A"})");
    }
    void respuestasSinForma()
    {
        QFETCH(QByteArray, ruta);
        QFETCH(QByteArray, cuerpo);
        servicio.siempre(ruta, 200, cuerpo);
        try {
            if (ruta == "/api/areas")
                esperar(Api::i().areas());
            else
                esperar(Api::i().proveedoresIa());
            // Reached only if the Api accepted a malformed body.
            QFAIL("no falló");
        } catch (const ApiError &) {
            // ApiError is caught first, so a shape error reported as an ApiError fails the test.
            // Only FalloRespuesta passes.
            QFAIL("un ApiError");
        } catch (const FalloRespuesta &) {
        }
    }
};

// Creates the application and runs the private slots in declaration order, with init and cleanup
// around each test.
QTEST_MAIN(TstPantallaAreas)
#include "tst_pantalla_areas.moc"
