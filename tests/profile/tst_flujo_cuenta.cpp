// End to end against a started vexo-servicio: Carla asks for a deletion code,
// finds it in the service's outbox, schedules the deletion and is signed out;
// signing in again she cancels it from the profile. Ana renames herself, blocks
// and unblocks Beto. The service's web pages answer.

#include "esperar.h"
#include "interaccion_informe.h"
#include "profile/bloqueados_page.h"
#include "profile/eliminar_cuenta_page.h"
#include "profile/perfil_page.h"
#include "servicio_local.h"
#include "service/api.h"
#include "shell/navegador.h"

#include <QDir>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>
#include <qcoro/qcoronetworkreply.h>

namespace {
// Fetches a URL with the Api singleton's network manager and returns its HTTP status and raw
// Content-Type header. The co_await resumes once the reply has finished. The attributes can still
// be read after deleteLater, because deletion waits for the event loop.
QCoro::Task<QPair<int, QByteArray>> traer(QUrl direccion)
{
    QNetworkReply *r = Api::i().red().get(QNetworkRequest(direccion));
    co_await r;
    r->deleteLater();
    co_return qMakePair(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->rawHeader("Content-Type"));
}
}

// Runs against one real vexo-servicio, started once, using its seeded accounts and passwords. The
// scripted dialog seam is installed for the whole run.
class TstFlujoCuenta : public QObject {
    Q_OBJECT
    std::unique_ptr<ServicioLocal> servicio;
    // Shared by all slots, so `informes` and `avisos` add up across them. The size check on
    // `informes` relies on the deletion slot running first.
    InteraccionInforme ui;

    // Installs a new Api with empty in-memory storage, so nothing from an earlier sign-in carries
    // over. It then resets navigation to a known stack before the page states are driven.
    void entrar(const QString &correo, const QString &clave)
    {
        Api::instalar(new Api(servicio->base(), std::make_shared<AlmacenMemoria>()));
        esperar(Api::i().login(correo, clave));
        Navegador::i().reemplazarTodo("InicioPage");
    }
    // The code in the newest message of the outbox for that address.
    QString codigoDelBuzon(const QString &correo) const
    {
        // Outbox files are named "<address>-*.txt". Sorting by time puts the newest first, so
        // `first()` holds the latest code.
        QDir buzon(servicio->datos() + "/buzon");
        const QStringList mensajes = buzon.entryList({correo + "-*.txt"}, QDir::Files, QDir::Time);
        // An empty result makes the six-character check in the caller fail.
        if (mensajes.isEmpty())
            return {};
        QFile f(buzon.filePath(mensajes.first()));
        f.open(QIODevice::ReadOnly);
        // `\b` on both sides takes the first standalone six-digit run, not six digits out of a
        // longer number.
        const auto m = QRegularExpression("\\b(\\d{6})\\b").match(QString::fromUtf8(f.readAll()));
        return m.hasMatch() ? m.captured(1) : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        servicio = std::make_unique<ServicioLocal>(VEXO_SERVICIO_BIN);
        QVERIFY2(!servicio->base().isEmpty(), "vexo-servicio did not start");
        instalarInteraccion(&ui);
    }
    // The seam is uninstalled before `ui`, a member, is destroyed with the test object.
    void cleanupTestCase() { instalarInteraccion(nullptr); }

    void programarYCancelarLaEliminacion()
    {
        entrar("carla@vexo.test", "vexo-demo-3");
        PerfilPageState perfil;
        esperar(perfil._cargar());
        QVERIFY(perfil.hayDatos());
        QCOMPARE(perfil.nombreMostrado(), QStringLiteral("Carla"));
        QVERIFY(perfil.empresaLinea().startsWith("Sin empresa: escriba a "));
        QVERIFY(perfil.puedeEliminar());

        EliminarCuentaPageState eliminar;
        eliminar.setPerfil(*perfil.datos());
        QCOMPARE(eliminar.cuenta(), QStringLiteral("Cuenta: carla@vexo.test"));
        QCOMPARE(eliminar.plazo(), QStringLiteral("Después de 30 días se borran para siempre:"));
        QCOMPARE(eliminar.vinetas().size(), 2);

        esperar(eliminar._pedirCodigo());
        QVERIFY2(eliminar.codigoEnviado(), qPrintable(eliminar.error()));
        const QString codigo = codigoDelBuzon("carla@vexo.test");
        QCOMPARE(codigo.size(), 6);

        // A wrong code first.
        eliminar.setCodigo(codigo == "000000" ? "111111" : "000000");
        esperar(eliminar._eliminar());
        QCOMPARE(eliminar.error(), QStringLiteral("Código incorrecto."));
        // A wrong code must leave the session connected.
        QVERIFY(Api::i().conectado());

        eliminar.setCodigo(codigo);
        esperar(eliminar._eliminar());
        QVERIFY(!eliminar.hayError());
        // Exactly one notice: the scheduling confirmation. It closes at once because
        // `cerrarInforme` defaults to true.
        QCOMPARE(ui.informes.size(), 1);
        QVERIFY(ui.informes.first().contains("Tiene 30 días para arrepentirse"));
        // After the notice, the stack holds only the sign-in page and the session is gone.
        QCOMPARE(Navegador::i().pila(), QStringList{"LoginPage"});
        QVERIFY(!Api::i().conectado());

        entrar("carla@vexo.test", "vexo-demo-3");
        PerfilPageState otra;
        esperar(otra._cargar());
        QVERIFY(otra.hayEliminacion());
        QVERIFY(!otra.puedeEliminar());
        // The expected date is now plus 30 * 86400 = 2592000 seconds, formatted in the same way as
        // the page.
        const QString dia = PerfilPageState::_dia(QDateTime::currentSecsSinceEpoch() + 30 * 86400);
        QCOMPARE(otra.lineaEliminacion(), QStringLiteral("Su cuenta se eliminará el ") + dia + ".");
        esperar(otra._hacer([]() { return Api::i().cancelarEliminacion(); }, "La eliminación se canceló"));
        QCOMPARE(ui.avisos.last(), QStringLiteral("La eliminación se canceló"));
        QVERIFY(!otra.hayEliminacion());
        QVERIFY(otra.puedeEliminar());
    }

    void renombrarBloquearYDesbloquear()
    {
        entrar("ana@vexo.test", "vexo-demo-1");
        PerfilPageState perfil;
        esperar(perfil._cargar());
        QCOMPARE(perfil.empresaLinea(), QStringLiteral("Acme"));
        ui.textos.enqueue("Ana M. Pérez");
        esperar(perfil._nombre());
        QCOMPARE(ui.avisos.last(), QStringLiteral("Nombre guardado"));
        QCOMPARE(perfil.nombreMostrado(), QStringLiteral("Ana M. Pérez"));
        QCOMPARE(Api::i().nombre(), QStringLiteral("Ana M. Pérez"));

        // Passes the first shared item's id to `bloquear`. The blocked list that follows must then
        // name Beto Ruiz.
        const QList<VexoItem> compartidos = esperar(Api::i().listar(std::nullopt, "compartido"));
        QVERIFY(!compartidos.isEmpty());
        esperar(Api::i().bloquear(compartidos.first().id));

        BloqueadosPageState bloqueados;
        esperar(bloqueados._traer());
        QCOMPARE(bloqueados.fase(), QStringLiteral("lista"));
        const QVariantMap beto = bloqueados.personasQml().first().toMap();
        QCOMPARE(beto.value("nombre").toString(), QStringLiteral("Beto Ruiz"));
        esperar(bloqueados._quitar(beto.value("id").toString()));
        // Removing the only blocked person leaves the phase "vacio".
        QCOMPARE(bloqueados.fase(), QStringLiteral("vacio"));
    }

    void paginasWebDelServicio_data()
    {
        QTest::addColumn<QString>("ruta");
        QTest::newRow("perfil") << "/profile";
        QTest::newRow("privacidad") << "/privacidad";
        QTest::newRow("términos") << "/terminos";
    }
    // The Content-Type only has to start with text/html, so a charset suffix is accepted.
    void paginasWebDelServicio()
    {
        QFETCH(QString, ruta);
        const auto [estado, tipo] = esperar(traer(QUrl(servicio->base() + ruta)));
        QCOMPARE(estado, 200);
        QVERIFY(tipo.startsWith("text/html"));
    }
};

QTEST_MAIN(TstFlujoCuenta)
#include "tst_flujo_cuenta.moc"
