// End to end against a started vexo-servicio: the files screen uploads, renames
// and deletes; the share link and the download address work; the viewer shows
// the file; vexo-cli lists and uploads.

#include "esperar.h"
#include "files/archivos_page.h"
#include "files/visor_page.h"
#include "interaccion_guion.h"
#include "servicio_local.h"
#include "service/api.h"
#include "sync/sincronizador.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcoronetworkreply.h>

using prueba::esperar;

namespace {
// Fetches through the same network manager the Api uses. A status other than 200 comes back as the
// text "estado <code>" instead of the body, so a test can compare against QByteArray("estado
// 404"). The deleteLater is deferred to the event loop, which is why the reply can still be read
// afterwards.
QCoro::Task<QByteArray> traer(QUrl direccion)
{
    QNetworkRequest pedido(direccion);
    QNetworkReply *r = Api::i().red().get(pedido);
    co_await r;
    r->deleteLater();
    if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return QByteArray("estado ") + r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toByteArray();
    co_return r->readAll();
}

struct Salida {
    // Stays -1 only when nothing fills it in; cli() sets it from the process's exit code.
    int codigo = -1;
    QString out;
    QString err;
};
}

class TstFlujoArchivos : public QObject {
    Q_OBJECT
    std::unique_ptr<ServicioLocal> servicio;
    // Installed as the dialog seam in initTestCase and shared by every test function. Its queues
    // and records carry over from one test to the next, which is why carpetaNoVaciaNoSeElimina
    // clears avisos first.
    InteraccionGuion ui;
    // Holds the files the tests write. cliSubeYLista also passes its path as a folder to upload,
    // so the CLI is expected to refuse it.
    QTemporaryDir dir;

    // Searches the screen's current listing and returns the first item whose name matches exactly,
    // or nullopt if none does.
    static std::optional<VexoItem> buscar(const ArchivosPageState &e, const QString &nombre)
    {
        for (const VexoItem &it : e.elementos()) {
            if (it.nombre == nombre)
                return it;
        }
        return std::nullopt;
    }
    // Opening with WriteOnly truncates any earlier file of the same name. The full path that is
    // returned is what the upload calls need.
    QString archivo(const QString &nombre, const QByteArray &contenido)
    {
        QFile f(dir.filePath(nombre));
        f.open(QIODevice::WriteOnly);
        f.write(contenido);
        return f.fileName();
    }
    // Each call points HOME at the given folder and removes the XDG variables, so the CLI keeps
    // its session under that folder. The entrada bytes go to stdin, which is then closed, so a
    // password prompt reads them and then sees end of input.
    Salida cli(const QString &home, const QStringList &args, const QByteArray &entrada = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.remove("XDG_DATA_HOME");
        env.remove("XDG_CONFIG_HOME");
        env.remove("DBUS_SESSION_BUS_ADDRESS"); // no keyring: the store key goes to a private file
        p.setProcessEnvironment(env);
        // --url-base is placed before the subcommand and its arguments, so every run talks to the
        // local service.
        p.start(VEXO_CLI_BIN, QStringList{"--url-base", servicio->base()} + args);
        p.write(entrada);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

private Q_SLOTS:
    void initTestCase()
    {
        servicio = std::make_unique<ServicioLocal>(VEXO_SERVICIO_BIN);
        // An empty base address is how ServicioLocal shows that the binary did not start.
        QVERIFY2(!servicio->base().isEmpty(), "vexo-servicio did not start");
        // The Api is installed with an in-memory store and logged in before the seam is installed.
        // Every later call in these tests relies on this session.
        Api::instalar(new Api(servicio->base(), std::make_shared<AlmacenMemoria>()));
        esperar(Api::i().login("ana@vexo.test", "vexo-demo-1"));
        instalarInteraccion(&ui);
    }
    // The seam is uninstalled before the test object, and ui with it, is destroyed.
    void cleanupTestCase() { instalarInteraccion(nullptr); }

    void subirRenombrarCompartirDescargarYEliminar()
    {
        // The content is 13 bytes: 10 of ASCII, 2 for the UTF-8 "ñ" and 1 newline. The later size
        // check compares against that byte count.
        const QByteArray contenido = "hola vexo \xc3\xb1\n";
        const QString ruta = archivo("viaje 2024.txt", contenido);
        ArchivosPageState e;
        e.setActiva(true);
        e.iniciar();
        QTRY_VERIFY_WITH_TIMEOUT(!e.cargando(), 10000);
        QCOMPARE(e.titulo(), QStringLiteral("Hola, Ana"));
        QTRY_COMPARE(e.empresaTexto(), QStringLiteral("Acme"));

        esperar(e._subirRutas({ruta}));
        QCOMPARE(ui.avisos, QStringList{"1 archivo(s) subido(s)"});
        std::optional<VexoItem> subido = buscar(e, "viaje 2024.txt");
        QVERIFY(subido);
        QCOMPARE(subido->tamano, contenido.size());
        QCOMPARE(subido->vista, std::optional<QString>("texto"));
        QVERIFY(subido->actualizado);

        // The new name is queued before _renombrar, because pedirTexto takes it from the queue
        // during the call.
        ui.textos.enqueue(QStringLiteral("viaje.txt"));
        esperar(e._renombrar(*subido));
        QCOMPARE(ui.avisos.last(), QStringLiteral("Renombrado a «viaje.txt»"));
        const std::optional<VexoItem> renombrado = buscar(e, "viaje.txt");
        QVERIFY(renombrado && !buscar(e, "viaje 2024.txt"));

        const QString enlace = esperar(Api::i().enlaceCompartir(*renombrado));
        // The share link is made from the service's base address and the item's preview code.
        QCOMPARE(enlace, servicio->base() + "/archivosboxview/" + *renombrado->preview);

        const QUrl descarga = esperar(Api::i().urlDescarga(renombrado->id));
        QCOMPARE(descarga.scheme(), QStringLiteral("http"));
        // The download address must give back exactly the uploaded bytes.
        QCOMPARE(esperar(traer(descarga)), contenido);

        VisorPageState visor(*renombrado, QString(), nullptr);
        esperar(visor._mostrar());
        QCOMPARE(visor.fase(), QStringLiteral("texto"));
        QCOMPARE(visor.texto(), QString::fromUtf8(contenido));

        // Without this queued "yes", confirmar answers false and nothing is deleted.
        ui.confirmaciones.enqueue(true);
        esperar(e._eliminar(*renombrado));
        QCOMPARE(ui.avisos.last(), QStringLiteral("«viaje.txt» eliminado"));
        QVERIFY(!buscar(e, "viaje.txt"));
        // The address fetched before the delete now answers 404.
        QCOMPARE(esperar(traer(descarga)), QByteArray("estado 404"));
    }

    void carpetaNoVaciaNoSeElimina()
    {
        ui.avisos.clear();
        ArchivosPageState e;
        e.setActiva(true);
        e.iniciar();
        QTRY_VERIFY_WITH_TIMEOUT(!e.cargando(), 10000);
        ui.confirmaciones.enqueue(true);
        // Documentos must exist in the service's starting data; buscar's result is dereferenced
        // without a check.
        esperar(e._eliminar(*buscar(e, "Documentos")));
        QCOMPARE(ui.avisos, QStringList{"ERROR La carpeta no está vacía."});
        QVERIFY(buscar(e, "Documentos"));
    }

    // What the folder sync uploaded carries its mark in "Mis archivos" only,
    // and only while the sync runs.
    void marcaDeLoSubidoPorLaSincronizacion()
    {
        QTemporaryDir carpeta;
        QFile f(carpeta.filePath("sincronizado.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("desde la carpeta Vexo\n");
        f.close();
        // The file is reopened after writing so its modification time can be set 60 seconds back.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        f.close();
        esperar(Api::i().guardarPref("sync_ruta", carpeta.path()));
        esperar(Api::i().guardarPref("sync", QStringLiteral("1")));

        // The screen resumes the sync at start, as the preference says.
        ArchivosPageState e;
        e.setActiva(true);
        e.iniciar();
        // Waits first for a sync object to exist, then for its status text to report an upload.
        QTRY_VERIFY_WITH_TIMEOUT(sincronizadorActivo(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sincronizadorActivo()->situacion().contains("subido"), 30000);
        // The listing is reloaded so that it includes the file the sync uploaded.
        esperar(e._cargar());
        const std::optional<VexoItem> subido = buscar(e, "sincronizado.txt");
        QVERIFY(subido);
        QVERIFY(e._sincronizado(*subido));
        QVERIFY(!e._sincronizado(*buscar(e, "notas.txt")));
        QVERIFY(!e._sincronizado(*buscar(e, "Documentos")));
        bool marcada = false;
        // The mark must also reach the model's role, not only _sincronizado.
        for (int fila = 0; fila < e.modelo()->rowCount(); ++fila) {
            const QModelIndex i = e.modelo()->index(fila);
            if (i.data(ModeloItems::NombreRol).toString() == "sincronizado.txt")
                marcada = i.data(ModeloItems::SincronizadoRol).toBool();
        }
        QVERIFY(marcada);

        e.cambiarAmbito("nas");
        QVERIFY(!e._sincronizado(*subido)); // the same item seen from another scope

        e.cambiarAmbito(QString());
        // Once the sync is off, the same item loses its mark even in the default scope.
        esperar(desactivarSincronizacion());
        QVERIFY(!e._sincronizado(*subido));
    }

    void cliSubeYLista()
    {
        QTemporaryDir home;
        // A fresh HOME holds no session, so listing fails with exit code 1.
        const Salida sinSesion = cli(home.path(), {"listar"});
        QCOMPARE(sinSesion.codigo, 1);
        QVERIFY2(sinSesion.err.contains("No hay una sesión iniciada"), qPrintable(sinSesion.err));

        // The password goes in through stdin, followed by a newline.
        QCOMPARE(cli(home.path(), {"ingresar", "ana@vexo.test"}, "vexo-demo-1\n").codigo, 0);
        const QString ruta = archivo("desde la terminal.csv", "a,b\n1,2\n");
        // One file and one folder: the file is uploaded and its id printed, the folder is refused,
        // and the mixed result gives exit code 1.
        const Salida subida = cli(home.path(), {"subir", "--ambito", "nas", ruta, dir.path()});
        QCOMPARE(subida.codigo, 1); // the folder failed, the file went up
        // stdout must hold the id alone, with no second line.
        const QString id = subida.out.trimmed();
        QVERIFY2(!id.isEmpty() && !id.contains('\n'), qPrintable(subida.out));
        QVERIFY2(subida.err.contains(": es una carpeta; suba los archivos que contiene"), qPrintable(subida.err));

        // With --json, each line of the output is one object.
        const Salida json = cli(home.path(), {"listar", "--ambito", "nas", "--json"});
        QCOMPARE(json.codigo, 0);
        bool visto = false;
        for (const QString &linea : json.out.split('\n', Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(linea.toUtf8()).object();
            QVERIFY2(!o.isEmpty(), qPrintable(linea));
            if (o.value("id").toString() == id) {
                visto = true;
                QCOMPARE(o.value("nombre").toString(), QStringLiteral("desde la terminal.csv"));
                // "a,b\n1,2\n" is 8 bytes.
                QCOMPARE(o.value("tamano").toInt(), 8);
                QCOMPARE(o.value("ambito").toString(), QStringLiteral("nas"));
                QCOMPARE(o.value("esCarpeta").toBool(), false);
            }
        }
        QVERIFY(visto);

        const Salida texto = cli(home.path(), {"listar", "--ambito", "nas"});
        QCOMPARE(texto.codigo, 0);
        // The text listing is tab-separated: id, then size as "8 B".
        QVERIFY2(texto.out.contains(id + "\t8 B\t"), qPrintable(texto.out));
        QVERIFY(texto.out.contains("\tCarpeta\t")); // "Proyectos", folders first
        QVERIFY(texto.out.indexOf("Proyectos") < texto.out.indexOf("desde la terminal.csv"));

        // An unknown scope is a usage error with exit code 2, not 1.
        const Salida mal = cli(home.path(), {"listar", "--ambito", "otro"});
        QCOMPARE(mal.codigo, 2);
        QVERIFY(mal.err.contains("Ámbito desconocido"));
    }
};

QTEST_MAIN(TstFlujoArchivos)
#include "tst_flujo_archivos.moc"
