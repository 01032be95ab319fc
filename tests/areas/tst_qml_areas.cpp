// The areas screens as QML draws them, offscreen, against the scripted
// responder: each state of the layout, what a person without management sees,
// plain text from the service, and keyboard use with a name for every stop.

#include "esperar.h"
#include "interaccion_guion.h"
#include "responder.h"
#include "sesion_ana.h"
#include "service/api.h"
#include "shell/navegador.h"
#include "vista_qml.h"

#include <QTest>

namespace {
const QByteArray kAreas = R"({"areas": [
  {"id": "12", "nombre": "Contabilidad", "leer": true},
  {"id": "7", "nombre": "<b>Legal</b>", "leer": false}
], "gestionar": true, "ia": true})";
}

// Every test shares one responder and one view, while the session is set up once. Tests rely on a
// later `siempre` for the same route replacing the answer that `init` gave.
// `listaVaciaYFalloConReintentar` switches answers that way in mid-test.
class TstQmlAreas : public QObject {
    Q_OBJECT
    Responder servicio;
    // The test owns this object. It is created and installed in `init`, then uninstalled and
    // deleted in `cleanup`.
    InteraccionGuion *ui = nullptr;
    // The same `VistaQml` is reused by every test. Each test builds its own QML view with
    // `mostrar`, and `cleanup` drops it by resetting `vista`.
    VistaQml v;


private Q_SLOTS:
    // The session is installed once against the responder's address for the whole run. The
    // navigator starts from a single InicioPage, so the tap test can check the top of the stack
    // and go back.
    void initTestCase()
    {
        QVERIFY(instalarSesionDeAna(servicio.base()));
        Navegador::i().reemplazarTodo("InicioPage");
    }
    void init()
    {
        // A new scripted interaction per test means queued confirmations and recorded requests
        // never leak from one test into the next.
        ui = new InteraccionGuion;
        instalarInteraccion(ui);
        // These defaults serve tests that do not script their own answers. The areas list with
        // management and assistant on is what the manager test and the keyboard test expect.
        servicio.siempre("/api/areas", 200, kAreas);
        servicio.siempre("/api/ia/aviso", 200, R"({"proveedores": ["OpenAI"]})");
    }
    void cleanup()
    {
        // The view is dropped first. The interaction is uninstalled before it is deleted, so no
        // installed pointer outlives the object.
        v.vista.reset();
        instalarInteraccion(nullptr);
        delete ui;
    }

    // The same checks run at a wide window of 1000 and a narrow one of 400. The row named "ancho"
    // is the wide case.
    void gestorVeTarjetasConInterruptoresYBorrar_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::newRow("ancho") << 1000;
        QTest::newRow("400") << 400;
    }
    void gestorVeTarjetasConInterruptoresYBorrar()
    {
        QFETCH(int, ancho);
        // The page is loaded already active, which starts its request for the areas list.
        QVERIFY(v.mostrar(QUrl("qrc:/Vexo/AreasPage.qml"), QSize(ancho, 700), {{"activa", true}}));
        // The list arrives asynchronously, so the test polls until the second card is visible. By
        // then both areas have been laid out and the loading indicator must be gone.
        QTRY_VERIFY(v.seVe("area_1"));
        QVERIFY(!v.seVe("cargandoAreas"));
        QVERIFY(v.seVe("explicacionAreas"));
        QVERIFY(!v.seVe("errorAreas"));
        QVERIFY(!v.seVe("sinAreas"));
        QVERIFY(v.seVe("botonNuevaArea"));
        // A name with markup from the service must appear literally, tags included. The empty join
        // means `textosNoPlanos` finds nothing over the whole tree.
        QObject *nombre = VistaQml::buscarEn(v.buscar("area_1"), "nombreArea");
        QCOMPARE(nombre->property("text").toString(), QStringLiteral("<b>Legal</b>"));
        QCOMPARE(VistaQml::textosNoPlanos(v.raiz()).join(" | "), QString());
        // The two cards differ only in "leer" (true for area_0, false for area_1), and each is
        // expected to carry its own icon colour.
        QCOMPARE(VistaQml::buscarEn(v.buscar("area_0"), "iconoArea")->property("color").value<QColor>(), QColor("#16A34A"));
        QCOMPARE(VistaQml::buscarEn(v.buscar("area_1"), "iconoArea")->property("color").value<QColor>(), QColor("#3B6CF6"));
        // With management on, the chevron stays hidden on a card; `sinGestionSoloChevrones` checks
        // the opposite case.
        QVERIFY(!VistaQml::seVe(qobject_cast<QQuickItem *>(VistaQml::buscarEn(v.buscar("area_1"), "chevronArea"))));
        // The cards fit the window.
        QVERIFY(v.item("area_1")->width() <= ancho);

        // Every focus stop must have a name. Switch and delete stops embed the area name raw, so
        // `<b>Legal</b>` reaches assistive tools exactly as the service sent it.
        const QStringList foco = v.nombresDeFoco();
        for (const QString &n : {"Volver a Archivos", "Nueva área", "Actualizar", "Contabilidad, La IA puede leerla",
                                 "Permitir que la IA lea Contabilidad", "Borrar Contabilidad",
                                 "Permitir que la IA lea <b>Legal</b>", "Borrar <b>Legal</b>"})
            QVERIFY2(foco.contains(n), qPrintable(foco.join(" | ")));
        // A stop with an empty name would show up here as an empty string in the list.
        QVERIFY2(!foco.contains(QString()), qPrintable(foco.join(" | ")));
    }

    void sinGestionSoloChevrones()
    {
        // One area and "gestionar" false replace the default answer for this test only; `init`
        // restores the default before the next test.
        servicio.siempre("/api/areas", 200, R"({"areas": [{"id": "1", "nombre": "Legal"}], "gestionar": false})");
        QVERIFY(v.mostrar(QUrl("qrc:/Vexo/AreasPage.qml"), QSize(800, 600), {{"activa", true}}));
        QTRY_VERIFY(v.seVe("area_0"));
        QVERIFY(!v.seVe("botonNuevaArea"));
        // The helper looks up a named child inside the first card and reports whether it is
        // visible. A missing child fails the check instead of crashing, because `qobject_cast` on
        // null gives null.
        auto dentro = [this](const char *nombre) {
            return VistaQml::seVe(qobject_cast<QQuickItem *>(VistaQml::buscarEn(v.buscar("area_0"), nombre)));
        };
        QVERIFY(!dentro("interruptor"));
        QVERIFY(!dentro("borrarArea"));
        QVERIFY(dentro("chevronArea"));
        // Tapping still opens the area.
        QTest::mouseClick(v.vista.get(), Qt::LeftButton, {}, v.item("area_0")->mapToScene(QPointF(30, 30)).toPoint());
        // Opening an area pushes AreaPage onto the shared navigator. Popping it at once returns
        // the stack to InicioPage for the tests that follow.
        QTRY_COMPARE(Navegador::i().pila().last(), QStringLiteral("AreaPage"));
        Navegador::i().atras();
    }

    void listaVaciaYFalloConReintentar()
    {
        // The error text carries markup. It must be shown as literal characters next to the retry
        // label.
        servicio.siempre("/api/areas", 500, R"({"error": "<i>Caído</i>"})");
        QVERIFY(v.mostrar(QUrl("qrc:/Vexo/AreasPage.qml"), QSize(400, 600), {{"activa", true}}));
        QTRY_VERIFY(v.seVe("falloAreas"));
        QVERIFY(v.textos().contains("<i>Caído</i>"));
        QVERIFY(v.textos().contains("Reintentar"));
        QCOMPARE(VistaQml::textosNoPlanos(v.raiz()).join(" | "), QString());
        QVERIFY(!v.seVe("listaAreas"));
        // The answer is switched before the retry is triggered, so the repeated request gets an
        // empty list. The empty state and the explanation then replace the failure panel.
        servicio.siempre("/api/areas", 200, R"({"areas": [], "gestionar": true})");
        // Calling `accionPulsada` on the failure element stands in for pressing its button.
        QMetaObject::invokeMethod(v.buscar("falloAreas"), "accionPulsada");
        QTRY_VERIFY(v.seVe("sinAreas"));
        QVERIFY(v.seVe("explicacionAreas"));
    }

    // Contabilidad starts readable ("leer" true), so its switch starts on. Pressing Space asks
    // before turning reading off, and this test cancels that question.
    void elTecladoMueveElInterruptorYLaCancelacionLoDeja()
    {
        QVERIFY(v.mostrar(QUrl("qrc:/Vexo/AreasPage.qml"), QSize(800, 600), {{"activa", true}}));
        QTRY_VERIFY(v.seVe("area_0"));
        // The switch of the first card, Contabilidad.
        auto *interruptor = qobject_cast<QQuickItem *>(VistaQml::buscarEn(v.buscar("area_0"), "interruptor"));
        // Tab until the switch holds the focus, then Space.
        for (int k = 0; k < 20 && !interruptor->hasActiveFocus(); ++k)
            QTest::keyClick(v.vista.get(), Qt::Key_Tab);
        // Tab is pressed at most 20 times; if the switch is never reached, this check fails
        // instead of looping forever.
        QVERIFY(interruptor->hasActiveFocus());
        // The queued false answers the confirmation as a cancel.
        ui->confirmaciones.enqueue(false);
        QTest::keyClick(v.vista.get(), Qt::Key_Space);
        // Requests are recorded as strings whose first field is the dialog kind. The question
        // names the area between guillemets.
        QTRY_COMPARE(ui->pedidos.size(), 1);
        QVERIFY(ui->pedidos.first().startsWith("confirmar|¿Apagar la lectura de «Contabilidad»?"));
        // A short wait gives a late toggle time to land before the state is read.
        QTest::qWait(50);
        // Cancelling must leave the switch on, as it was loaded.
        QVERIFY(interruptor->property("checked").toBool());
    }

    void pantallaDeUnArea_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::newRow("ancho") << 1000;
        QTest::newRow("400") << 400;
    }
    void pantallaDeUnArea()
    {
        QFETCH(int, ancho);
        // Area 7's list holds one file with markup in its name. A size of 2048 bytes is 2048 /
        // 1024 = 2.0 KB, and ambito "nas" is expected to read as "Empresa".
        servicio.siempre("/api/areas/7/archivos", 200, R"([
          {"id": "1", "name": "<u>contrato</u>.pdf", "type": "file", "size": 2048, "ambito": "nas"}
        ])");
        // The area id and name are passed as initial properties. The title bar shows the name
        // exactly as given, tags included.
        QVERIFY(v.mostrar(QUrl("qrc:/Vexo/AreaPage.qml"), QSize(ancho, 600), {{"areaId", "7"}, {"areaNombre", "<b>Legal</b>"}}));
        QCOMPARE(v.buscar("tituloBarra")->property("text").toString(), QStringLiteral("<b>Legal</b>"));
        QTRY_VERIFY(v.seVe("archivo_0"));
        QObject *fila = v.buscar("archivo_0");
        QCOMPARE(VistaQml::buscarEn(fila, "detalleArchivo")->property("text").toString(), QStringLiteral("Empresa · 2.0 KB"));
        QCOMPARE(VistaQml::textosNoPlanos(v.raiz()).join(" | "), QString());
        const QStringList foco = v.nombresDeFoco();
        // The file row's stop name joins the file name and its detail line with ", ".
        for (const QString &n : {"Atrás", "<u>contrato</u>.pdf, Empresa · 2.0 KB", "Descargar"})
            QVERIFY2(foco.contains(n), qPrintable(foco.join(" | ")));
        QVERIFY2(!foco.contains(QString()), qPrintable(foco.join(" | ")));
    }

    void areaSinArchivosMuestraLaPista()
    {
        // An empty array is a valid, empty file list; it must show the hint instead of the list.
        servicio.siempre("/api/areas/7/archivos", 200, "[]");
        QVERIFY(v.mostrar(QUrl("qrc:/Vexo/AreaPage.qml"), QSize(400, 600), {{"areaId", "7"}, {"areaNombre", "Legal"}}));
        QTRY_VERIFY(v.seVe("avisoArea"));
        QVERIFY(!v.seVe("listaArea"));
        const QStringList t = v.textos();
        QVERIFY(t.contains("Aún no hay archivos en esta área."));
        QVERIFY(t.contains("En Archivos, abra las opciones de un archivo y elija «Área»."));
    }
};

// `QTEST_MAIN` creates a GUI application object, which the QML view needs.
QTEST_MAIN(TstQmlAreas)
#include "tst_qml_areas.moc"
