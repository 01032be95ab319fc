// The profile, account-deletion and blocked-people screens as QML draws them,
// offscreen, against the scripted responder: the states of each layout, plain
// text from the service, the code field, and a name for every keyboard stop.

#include "esperar.h"
#include "interaccion_informe.h"
#include "responder.h"
#include "sesion_ana.h"
#include "service/api.h"
#include "shell/navegador.h"
#include "vista_qml.h"

#include <QJsonDocument>
#include <QTest>

namespace {
// Names with markup check that service text is shown literally. usado 524288 and total 1048576
// show as "512.0 KB de 1.0 MB". dos_pasos false shows "Dos pasos: apagada". The company in "solas"
// is listed on the deletion page.
const QByteArray kPerfil = R"({"nombre": "<b>Ana</b> María", "correo": "ana@vexo.test", "empresa": "<i>Acme</i>",
  "plan": "Básico", "usado": 524288, "total": 1048576, "dos_pasos": false, "eliminable": true, "dias": 30,
  "solas": ["<i>Acme</i>"]})";
}

class TstQmlPerfil : public QObject {
    Q_OBJECT
    Responder servicio;
    // A new reporter is made and installed for each test in init, then uninstalled and deleted in
    // cleanup.
    InteraccionInforme *ui = nullptr;
    VistaQml v;

    // Each expected accessible name must be among the view's keyboard stops. Extra stops are
    // allowed, but no stop may have an empty name.
    void comprobarFoco(const QStringList &esperados)
    {
        const QStringList foco = v.nombresDeFoco();
        for (const QString &n : esperados)
            QVERIFY2(foco.contains(n), qPrintable(n + " ∉ " + foco.join(" | ")));
        // An empty string in the list means some focusable item has no name.
        QVERIFY2(!foco.contains(QString()), qPrintable(foco.join(" | ")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The session is installed once for the whole class, pointed at the scripted responder's
        // base address.
        QVERIFY(instalarSesionDeAna(servicio.base()));
        // Every test case here starts from a navigator whose whole stack is InicioPage.
        Navegador::i().reemplazarTodo("InicioPage");
    }
    void init()
    {
        ui = new InteraccionInforme;
        instalarInteraccion(ui);
        // Default profile reply for each test. Tests that need another reply script the same path
        // again after init.
        servicio.siempre("/api/perfil", 200, kPerfil);
    }
    void cleanup()
    {
        // The view goes first, then the reporter is uninstalled, and only then deleted, so the
        // view never holds a deleted reporter.
        v.vista.reset();
        instalarInteraccion(nullptr);
        delete ui;
    }

    void perfilCargado_data()
    {
        QTest::addColumn<int>("ancho");
        // The same checks run on a wide window and a narrow one.
        QTest::newRow("ancho") << 1000;
        QTest::newRow("400") << 400;
    }
    void perfilCargado()
    {
        QFETCH(int, ancho);
        // The page is shown with its "activa" property set to true.
        QVERIFY(v.mostrar(QUrl("qrc:/Vexo/PerfilPage.qml"), QSize(ancho, 900), {{"activa", true}}));
        QTRY_VERIFY(v.seVe("filaNombre"));
        QVERIFY(!v.seVe("cargandoPerfil"));
        QVERIFY(!v.seVe("errorPerfil"));
        QVERIFY(!v.seVe("tarjetaEliminacion"));
        QVERIFY(v.seVe("barraUso"));
        QCOMPARE(v.buscar("nombrePerfil")->property("text").toString(), QStringLiteral("<b>Ana</b> María"));
        // The initial is the first character of the raw name, here "<", so the markup is not
        // stripped first.
        QCOMPARE(v.buscar("inicialPerfil")->property("text").toString(), QStringLiteral("<"));
        // No text item may render rich text. That is why "<b>" and "<i>" above appear as
        // characters.
        QCOMPARE(VistaQml::textosNoPlanos(v.raiz()).join(" | "), QString());
        const QStringList t = v.textos();
        for (const QString &s : {"Nombre", "Empresa", "<i>Acme</i>", "Plan Básico", "512.0 KB de 1.0 MB",
                                 "Contraseña y verificación en dos pasos", "Dos pasos: apagada", "Personas bloqueadas",
                                 "Privacidad", "Términos", "Cerrar sesión", "Eliminar mi cuenta"})
            QVERIFY2(t.contains(s), qPrintable(s));
        // Retried, since the row's width settles after layout. The row must fit inside the window
        // at both widths.
        QTRY_VERIFY(v.item("filaNombre")->width() <= ancho);
        // A row's name joins label and value, as in "Nombre, <b>Ana</b> María".
        comprobarFoco({"Volver a Archivos", "Actualizar", "Nombre, <b>Ana</b> María",
                       "Contraseña y verificación en dos pasos, Dos pasos: apagada", "Personas bloqueadas", "Privacidad",
                       "Términos", "Cerrar sesión", "Eliminar mi cuenta"});
        // Rows that only show are not keyboard stops.
        for (const auto &[item, nombre] : v.cadenaDeFoco())
            QVERIFY(item->objectName() != "filaEmpresa" && item->objectName() != "filaEspacio");
    }

    void sinConexionSoloLasFilasFijas()
    {
        // A status 200 whose body is HTML gives no usable profile, and the page reports no
        // connection.
        servicio.siempre("/api/perfil", RespuestaGuion{200, "text/html", "<html>", {}, false});
        QVERIFY(v.mostrar(QUrl("qrc:/Vexo/PerfilPage.qml"), QSize(400, 800), {{"activa", true}}));
        QTRY_VERIFY(v.seVe("errorPerfil"));
        QCOMPARE(v.buscar("errorPerfil")->property("text").toString(), QStringLiteral("Sin conexión con vexo. Revise su internet."));
        // With no profile, the name comes from the session, in plain form.
        QCOMPARE(v.buscar("nombrePerfil")->property("text").toString(), QStringLiteral("Ana María"));
        QVERIFY(!v.seVe("cargandoPerfil"));
        QVERIFY(!v.seVe("filaNombre"));
        QVERIFY(!v.seVe("correoPerfil"));
        QVERIFY(!v.seVe("filaEliminar"));
        // These rows need no profile, so they stay visible.
        for (const char *fila : {"filaBloqueados", "filaPrivacidad", "filaTerminos", "filaSalir"})
            QVERIFY2(v.seVe(fila), fila);
    }

    void eliminacionProgramadaMuestraLaTarjeta()
    {
        // eliminar_en marks a scheduled deletion. The date text is checked only by its fixed
        // prefix.
        servicio.siempre("/api/perfil", 200, R"({"nombre": "Carla", "eliminable": true, "eliminar_en": 1740787200})");
        QVERIFY(v.mostrar(QUrl("qrc:/Vexo/PerfilPage.qml"), QSize(400, 800), {{"activa", true}}));
        QTRY_VERIFY(v.seVe("tarjetaEliminacion"));
        QVERIFY(v.buscar("textoEliminacion")->property("text").toString().startsWith("Su cuenta se eliminará el "));
        QVERIFY(!v.seVe("filaEliminar"));
        // This reply has no usage fields, and the usage bar is hidden.
        QVERIFY(!v.seVe("barraUso"));
        comprobarFoco({"Cancelar la eliminación"});
    }

    void eliminarCuentaPasoAPaso()
    {
        // The profile is handed in as a property, so this page makes no profile request.
        QJsonObject perfil = QJsonDocument::fromJson(kPerfil).object();
        QVERIFY(v.mostrar(QUrl("qrc:/Vexo/EliminarCuentaPage.qml"), QSize(400, 800), {{"perfil", perfil.toVariantMap()}}));
        QCOMPARE(v.buscar("cuentaEliminar")->property("text").toString(), QStringLiteral("Cuenta: ana@vexo.test"));
        // Companies in "solas" are named with their markup left as text.
        QVERIFY(v.textos().contains("•  La empresa <i>Acme</i> con todos sus archivos, porque usted es la única persona en ella."));
        QCOMPARE(VistaQml::textosNoPlanos(v.raiz()).join(" | "), QString());
        QVERIFY(!v.seVe("campoCodigo"));
        QVERIFY(!v.seVe("botonEliminar"));
        QCOMPARE(v.buscar("botonCodigo")->property("text").toString(), QStringLiteral("Enviarme un código para confirmar"));

        // Scripted before the click so the send succeeds.
        servicio.siempre("/api/cuenta/eliminar/codigo", 200, R"({"ok": true})");
        QMetaObject::invokeMethod(v.buscar("botonCodigo"), "clicked");
        QTRY_VERIFY(v.seVe("campoCodigo"));
        // After a successful send, focus moves to the new code field.
        QTRY_VERIFY(v.item("campoCodigo")->hasActiveFocus());
        QCOMPARE(v.buscar("botonCodigo")->property("text").toString(), QStringLiteral("Enviar otro código"));
        // The delete button stays disabled until the code has six digits.
        QVERIFY(!v.item("botonEliminar")->isEnabled());

        // Typing: letters are dropped, a seventh digit too.
        v.teclear("12a34");
        // "12a34" keeps only its digits.
        QCOMPARE(v.buscar("campoCodigo")->property("text").toString(), QStringLiteral("1234"));
        v.teclear("5");
        // Five digits are still too few.
        QVERIFY(!v.item("botonEliminar")->isEnabled());
        // "67" would make seven digits. The seventh is dropped.
        v.teclear("67");
        QCOMPARE(v.buscar("campoCodigo")->property("text").toString(), QStringLiteral("123456"));
        QVERIFY(v.item("botonEliminar")->isEnabled());
        comprobarFoco({"Atrás", "Código enviado a su correo", "Eliminar mi cuenta", "Enviar otro código"});

        // Pasted text is filtered the same way.
        QMetaObject::invokeMethod(v.buscar("campoCodigo"), "selectAll");
        // The pasted text holds the digits 9876543. They are kept and cut to six, and the earlier
        // code does not remain.
        QMetaObject::invokeMethod(v.buscar("campoCodigo"), "insert", Q_ARG(int, 0), Q_ARG(QString, "98 76-54x3"));
        // Retried, because the filtering lands after the insert returns.
        QTRY_COMPARE(v.buscar("campoCodigo")->property("text").toString(), QStringLiteral("987654"));
    }

    void bloqueadosListaYPista_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::newRow("ancho") << 1000;
        QTest::newRow("400") << 400;
    }
    void bloqueadosListaYPista()
    {
        QFETCH(int, ancho);
        // One blocked person whose name contains markup.
        servicio.siempre("/api/bloqueos", 200, R"([{"id": "5", "nombre": "<b>Beto</b>"}])");
        QVERIFY(v.mostrar(QUrl("qrc:/Vexo/BloqueadosPage.qml"), QSize(ancho, 600)));
        QTRY_VERIFY(v.seVe("bloqueado_0"));
        // The name is searched inside the first delegate, not across the whole page.
        QCOMPARE(VistaQml::buscarEn(v.buscar("bloqueado_0"), "nombreBloqueado")->property("text").toString(),
                 QStringLiteral("<b>Beto</b>"));
        QCOMPARE(VistaQml::textosNoPlanos(v.raiz()).join(" | "), QString());
        // The unblock button's name includes the raw name.
        comprobarFoco({"Atrás", "Desbloquear a <b>Beto</b>"});
        // Unblocking succeeds, and the list reloads empty. That empty reload is what brings up the
        // hint below.
        servicio.siempre("/api/bloqueos/5", 200, R"({"ok": true})");
        servicio.siempre("/api/bloqueos", 200, "[]");
        QMetaObject::invokeMethod(VistaQml::buscarEn(v.buscar("bloqueado_0"), "desbloquear"), "clicked");
        QTRY_VERIFY(v.seVe("avisoBloqueados"));
        QVERIFY(v.textos().contains("No ha bloqueado a nadie. Para bloquear a alguien, abra las opciones de un archivo que le compartió."));
    }
};

QTEST_MAIN(TstQmlPerfil)
#include "tst_qml_perfil.moc"
