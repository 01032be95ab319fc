// The sync's lifecycle: switching it on and off, the one active engine, moving
// it to another folder, and the watcher that starts passes.
#include "sync_prueba.h"
#include "service/api.h"
#include "sync/sincronizador.h"
#include "sync/vigilante.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// Bench for one engine that is built here but not started; limite and periodo go to
// limiteVigilancias and periodo, by default -1 and 300 s.
struct Banco {
    QTemporaryDir dir;
    std::shared_ptr<RemotoFalso> remoto = std::make_shared<RemotoFalso>();
    std::unique_ptr<Sincronizador> s;

    explicit Banco(int limite = -1, std::chrono::milliseconds periodo = 300s)
    {
        AjustesSync a;
        // The 100 ms delays make the 800 ms and 3000 ms waits below long enough for a pass to
        // start and end.
        a.espera = a.seguimiento = 100ms;
        a.periodo = periodo;
        a.limiteVigilancias = limite;
        s = std::make_unique<Sincronizador>(dir.path(), remoto, a);
    }
    // Waits for detener() before the members are destroyed, so the engine stops before the
    // temporary folder is removed.
    ~Banco() { QCoro::waitFor(s->detener()); }
    QString ruta(const QString &r) const { return dir.filePath(r); }
    // Starting the engine runs exactly one pass before iniciar() returns.
    void iniciar()
    {
        QCoro::waitFor(s->iniciar());
        QCOMPARE(s->pasadas(), 1);
    }
};
}

class TestCiclo : public QObject {
    Q_OBJECT
    std::shared_ptr<AlmacenMemoria> _almacen;
    std::unique_ptr<Api> _api;
    QTemporaryDir _casa;

    // Reads "pref_" + nombre from the store; a missing or non-string value gives nullopt.
    std::optional<QString> pref(const QString &nombre) const
    {
        const QJsonValue v = _almacen->datos.value("pref_" + nombre);
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    }

private slots:
    void initTestCase()
    {
        // HOME points at a temporary folder, so the default sync folder is created inside it.
        qputenv("HOME", _casa.path().toUtf8());
        // Changes the defaults that the engines started by activarSincronizacion() pick up.
        AjustesSync::porDefecto().espera = AjustesSync::porDefecto().seguimiento = 100ms;
    }

    void init()
    {
        _almacen = std::make_shared<AlmacenMemoria>();
        // No service answers here: these engines only see empty folders. The
        // previous test's instance goes once the new one is in place.
        auto api = std::make_unique<Api>("http://127.0.0.1:9", _almacen);
        Api::instalar(api.get());
        _api = std::move(api);
    }

    void cleanup()
    {
        // Leaves no engine active for the next test; false keeps the "sync" preference, as
        // activarYDesactivar() checks.
        QCoro::waitFor(desactivarSincronizacion(false));
    }

    void laRutaConfiguradaOLaCarpetaPorDefecto()
    {
        // With no "sync_ruta" preference set, the path is HOME + "/Vexo".
        QCOMPARE(QCoro::waitFor(rutaSincronizacion()), _casa.path() + "/Vexo");
        QCoro::waitFor(Api::i().guardarPref("sync_ruta", QString("/datos/Fotos")));
        QCOMPARE(QCoro::waitFor(rutaSincronizacion()), QString("/datos/Fotos"));
    }

    void activarYDesactivar()
    {
        // activoChanged is expected once per switch: 1 after activating, 2 after deactivating.
        QSignalSpy avisos(&AvisosSync::i(), &AvisosSync::activoChanged);
        QCoro::waitFor(activarSincronizacion());
        QPointer<Sincronizador> s = sincronizadorActivo();
        QVERIFY(s);
        QCOMPARE(avisos.size(), 1);
        QCOMPARE(s->raiz(), _casa.path() + "/Vexo");
        QCOMPARE(pref("sync"), QString("1"));
        // The status is set when the first pass finishes, so it is polled.
        QTRY_VERIFY(s->situacion().startsWith("Al día · "));
        QVERIFY(QFile::exists(_casa.path() + "/Vexo/.vexo/indice.json"));
        QVERIFY(s->vigilando());

        QCoro::waitFor(desactivarSincronizacion(false));
        QVERIFY(!sincronizadorActivo());
        QCOMPARE(avisos.size(), 2);
        QCOMPARE(pref("sync"), QString("1")); // remembered for the next sign-in
        // The QPointer turns null once the stopped engine object is deleted.
        QTRY_VERIFY(!s); // a stopped engine is let go

        QCoro::waitFor(activarSincronizacion());
        QVERIFY(sincronizadorActivo());
        QCoro::waitFor(desactivarSincronizacion(true));
        // Passing true also clears the "sync" preference.
        QCOMPARE(pref("sync"), std::nullopt);
    }

    void dosActivacionesALaVezDejanUnSoloMotor()
    {
        QSignalSpy avisos(&AvisosSync::i(), &AvisosSync::activoChanged);
        // Both activations are started before either is awaited; with the third one afterwards, a
        // single engine and a single signal must result.
        auto a = activarSincronizacion();
        auto b = activarSincronizacion();
        QCoro::waitFor(a);
        QCoro::waitFor(b);
        QCoro::waitFor(activarSincronizacion());
        QCOMPARE(avisos.size(), 1);
        QVERIFY(sincronizadorActivo());
    }

    void cambiarDeCarpetaConLaSincronizacionApagadaSoloLaRecuerda()
    {
        QTemporaryDir otra;
        // With sync off, only "sync_ruta" changes and no engine starts.
        QCoro::waitFor(cambiarCarpetaSincronizada(otra.path()));
        QCOMPARE(pref("sync_ruta"), otra.path());
        QVERIFY(!sincronizadorActivo());
        QCOMPARE(pref("sync"), std::nullopt);
    }

    void cambiarDeCarpetaConLaSincronizacionEncendidaLaReinicia()
    {
        QCoro::waitFor(activarSincronizacion());
        QPointer<Sincronizador> antes = sincronizadorActivo();
        QTemporaryDir otra;
        QCoro::waitFor(cambiarCarpetaSincronizada(otra.path()));
        QVERIFY(sincronizadorActivo());
        // A new engine replaces the old one, rooted at the new folder.
        QVERIFY(sincronizadorActivo() != antes);
        QCOMPARE(sincronizadorActivo()->raiz(), otra.path());
        QTRY_VERIFY(QFile::exists(otra.filePath(".vexo/indice.json")));
    }

    void unaCarpetaImposibleDejaElMotorDetenido()
    {
        // /dev/null is not a folder, so nothing can be created below it.
        QCoro::waitFor(Api::i().guardarPref("sync_ruta", QString("/dev/null/Vexo")));
        QCoro::waitFor(activarSincronizacion());
        // A failed start still leaves the engine registered as active.
        Sincronizador *s = sincronizadorActivo();
        QVERIFY(s);
        // Stopped, and the status says why.
        QTRY_VERIFY2(s->situacion().startsWith("Error: No se pudo crear la carpeta /dev/null/Vexo"), qPrintable(s->situacion()));
        QVERIFY(!s->vigilando());
        QCoro::waitFor(s->sincronizar());
        // The stopped engine runs no pass when asked.
        QCOMPARE(s->pasadas(), 0);
    }

    void cadaCambioBajoLaRaizEmpiezaUnaPasada_data()
    {
        QTest::addColumn<QString>("cambio");
        QTest::newRow("archivo nuevo") << "nuevo";
        QTest::newRow("archivo modificado en su sitio") << "modificado";
        QTest::newRow("archivo borrado") << "borrado";
        QTest::newRow("archivo movido") << "movido";
        QTest::newRow("carpeta creada después") << "carpeta";
    }
    void cadaCambioBajoLaRaizEmpiezaUnaPasada()
    {
        QFETCH(QString, cambio);
        Banco b;
        escribir(b.ruta("a/b/existente.txt"), "x");
        b.iniciar();
        QSignalSpy pasadas(b.s.get(), &Sincronizador::pasadaTerminada);
        // The spy is created after iniciar(), so it counts only passes started by the change made
        // here.
        if (cambio == "nuevo") {
            escribir(b.ruta("a/b/nuevo.txt"), "n");
        } else if (cambio == "modificado") {
            QFile f(b.ruta("a/b/existente.txt"));
            QVERIFY(f.open(QIODevice::Append));
            f.write("más");
        } else if (cambio == "borrado") {
            QVERIFY(QFile::remove(b.ruta("a/b/existente.txt")));
        } else if (cambio == "movido") {
            QVERIFY(QFile::rename(b.ruta("a/b/existente.txt"), b.ruta("a/movido.txt")));
        } else {
            // New nested folders start a pass first; the file written afterwards must start
            // another, which needs the new deep folder to be watched.
            QVERIFY(QDir().mkpath(b.ruta("nueva/honda")));
            QVERIFY(pasadas.wait(3000));
            escribir(b.ruta("nueva/honda/dentro.txt"), "d");
        }
        // Each kind of change must end a pass within 3 s.
        QVERIFY(pasadas.wait(3000));
    }

    // Every pass rewrites the index inside the watched folder; that, and other
    // ignored names, must not start passes, or the engine never rests.
    void losCambiosIgnoradosNoEmpiezanPasadas()
    {
        Banco b;
        escribir(b.ruta("a.txt"), "a");
        b.iniciar();
        // One file was uploaded, and the first pass also wrote ".vexo/indice.json" inside the
        // watched root.
        QCOMPARE(b.remoto->subidas, 1); // the first pass wrote the index too
        escribir(b.ruta(".vexo/otro"), "x");
        escribir(b.ruta(".git/HEAD"), "x");
        escribir(b.ruta("~$informe.docx"), "x");
        escribir(b.ruta("bajando.crdownload"), "x");
        // 800 ms is well past both 100 ms delays, so any pass started by these writes would have
        // begun.
        QTest::qWait(800);
        QCOMPARE(b.s->pasadas(), 1);
        // A pass that uploads rewrites the index: still no pass after it.
        escribir(b.ruta("b.txt"), "b");
        // b.txt is noticed, and its pass rewrites the index again.
        QTRY_COMPARE_WITH_TIMEOUT(b.s->pasadas(), 2, 3000);
        QTRY_COMPARE(b.remoto->subidas, 2);
        QTest::qWait(800);
        // The index written by the second pass must not start a third one.
        QCOMPARE(b.s->pasadas(), 2);
    }

    void alLlegarAlLimiteDeVigilanciasSigueConSuTemporizador()
    {
        // At most two watches and a 400 ms periodic pass, with five folders below, so the watcher
        // runs out.
        Banco b(2, 400ms);
        for (const char *c : {"c1/x", "c2/x", "c3/x", "c4/x", "c5/x"})
            escribir(b.ruta(c), "x");
        b.iniciar();
        QVERIFY(b.s->vigilando());
        QVERIFY(b.s->vigilante()->agotado());
        QCOMPARE(b.s->vigilante()->vigiladas(), 2);
        // Only the text before the last five characters is checked; those are copied from the
        // status itself.
        QCOMPARE(b.s->situacion(), "5 archivo(s) subido(s) · " + b.s->situacion().right(5));
        // Changes in folders left unwatched are found by the periodic pass.
        for (const char *c : {"c1/y", "c2/y", "c3/y", "c4/y", "c5/y"})
            escribir(b.ruta(c), "y");
        // Files in the unwatched folders arrive through the 400 ms timer: 5 earlier uploads + 5
        // new = 10.
        QTRY_COMPARE_WITH_TIMEOUT(b.remoto->subidas, 10, 5000);
        QVERIFY(!b.s->situacion().startsWith("Error"));
    }
};

QTEST_GUILESS_MAIN(TestCiclo)
#include "tst_ciclo.moc"
