// A pass on a fake service: what is uploaded, when, the index saves, the status
// texts and the failure classification, and the follow-up rule.
#include "sync_prueba.h"
#include "sync/sincronizador.h"

#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Returns the whole file, or empty if it can't be opened; used to count the saved index entries.
QByteArray leer(const QString &ruta)
{
    QFile f(ruta);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// An engine on a fake service with short periods and a clock the test moves.
struct Banco {
    // Temporary folder used as the sync root.
    QTemporaryDir dir;
    // Shared with the engine so tests can script uploads and read the log and the counts.
    std::shared_ptr<RemotoFalso> remoto = std::make_shared<RemotoFalso>();
    // Fake clock in microseconds; tests move it by writing through the pointer.
    std::shared_ptr<qint64> ahoraUs = std::make_shared<qint64>(0);
    std::unique_ptr<Sincronizador> s;
    // Every status text, in the order the engine reported it.
    QStringList estados;

    explicit Banco(bool relojFijo = false)
    {
        AjustesSync a;
        // Both periods are cut to 50 ms so passes the engine starts by itself arrive within the
        // waits of a few hundred ms used below.
        a.espera = a.seguimiento = 50ms;
        if (relojFijo) {
            // The lambda holds its own copy of the shared pointer, not this, and reads the current
            // value on every call.
            auto reloj = ahoraUs;
            a.relojUs = [reloj] { return *reloj; };
        }
        s = std::make_unique<Sincronizador>(dir.path(), remoto, a);
        QObject::connect(s.get(), &Sincronizador::situacionChanged, [this] { estados << s->situacion(); });
        // Awaited here so each Banco is ready for a pass.
        QCoro::waitFor(s->preparar());
    }
    ~Banco()
    {
        // Stops the engine before the temporary folder and the fake are destroyed.
        QCoro::waitFor(s->detener());
    }
    QString ruta(const QString &r) const { return dir.filePath(r); }
    void pasada() { QCoro::waitFor(s->sincronizar()); }
    // Waits a while for passes the engine starts by itself.
    void esperar(int ms) { QTest::qWait(ms); }
};

// Status texts end in an HH:MM time; "Al día · 10:05" gives "10:05", so the expected text can be
// rebuilt without knowing the clock.
QString hora(const QString &estado)
{
    return estado.right(5);
}

}

class TestPasada : public QObject {
    Q_OBJECT

private slots:
    // Keys are relative paths with "/", and every intermediate folder, such as "a" beside "a/b",
    // gets an entry. Log lines read "subir <parent>/<name>", with "-" for the root.
    void clavesRelativasYCarpetas()
    {
        Banco b;
        escribir(b.ruta("nota.txt"), "n");
        escribir(b.ruta("Docs/Informe.pdf"), "i");
        escribir(b.ruta("a/b/c.txt"), "c");
        escribir(b.ruta("x\\y.txt"), "y"); // on Linux a back slash is part of the name, not a separator
        b.pasada();
        QCOMPARE(b.s->situacion(), "4 archivo(s) subido(s) · " + hora(b.s->situacion()));
        QStringList claves = b.s->indice().archivos.claves();
        claves.sort();
        QCOMPARE(claves, (QStringList{"Docs/Informe.pdf", "a/b/c.txt", "nota.txt", "x\\y.txt"}));
        QStringList carpetas = b.s->indice().carpetas.claves();
        carpetas.sort();
        QCOMPARE(carpetas, (QStringList{"Docs", "a", "a/b"}));
        // The file in the root goes to the root of the own files, the others to their folders.
        QVERIFY(b.remoto->registro.contains("subir -/nota.txt"));
        // a/b was created inside a, and c.txt was uploaded into a/b.
        const QString b_ = *b.s->indice().carpetas.valor("a/b");
        QVERIFY(b.remoto->registro.contains("subir " + b_ + "/c.txt"));
        QVERIFY(b.remoto->registro.contains("subir -/x\\y.txt"));
        QCOMPARE(b.remoto->item(b_)->padre, *b.s->indice().carpetas.valor("a"));
    }

    void periodoDeQuietud_data()
    {
        QTest::addColumn<qint64>("edadUs");
        QTest::addColumn<bool>("subido");
        QTest::newRow("recién guardado") << qint64(0) << false;
        QTest::newRow("1,999999 s") << qint64(1999999) << false;
        QTest::newRow("2 s") << qint64(2000000) << true;
        QTest::newRow("una hora") << qint64(3600000000) << true;
    }
    // The file's time is 1700000000.25 s in µs, and the clock reads that time plus edadUs. At
    // 1999999 µs the file is too recent; at 2000000 µs it is quiet enough. The index keeps mod in
    // ms, that is mod/1000.
    void periodoDeQuietud()
    {
        QFETCH(qint64, edadUs);
        QFETCH(bool, subido);
        Banco b(true);
        const qint64 mod = 1700000000LL * 1000000 + 250000;
        // escribir takes the time in seconds: mod / 1e6 = 1700000000.25.
        escribir(b.ruta("f.txt"), "hola", mod / 1e6);
        *b.ahoraUs = mod + edadUs;
        // Counts finished passes, including those the engine starts by itself.
        QSignalSpy pasadas(b.s.get(), &Sincronizador::pasadaTerminada);
        b.pasada();
        QCOMPARE(b.remoto->subidas, subido ? 1 : 0);
        if (subido) {
            QCOMPARE(b.s->indice().archivos.valor("f.txt")->mod, mod / 1000);
            b.esperar(300);
            QCOMPARE(pasadas.size(), 1); // nothing left for later
        } else {
            // A follow-up pass takes it once it has been quiet for two seconds.
            *b.ahoraUs = mod + 2000000;
            QVERIFY(pasadas.wait(2000));
            QCOMPARE(b.remoto->subidas, 1);
            b.esperar(300);
            QCOMPARE(pasadas.size(), 2);
        }
    }

    // An empty file is skipped without counting as pending, so the pass ends up to date and
    // schedules nothing.
    void unArchivoVacioNoSeSubeNiPideOtraPasada()
    {
        Banco b;
        escribir(b.ruta("vacío.txt"), "");
        QSignalSpy pasadas(b.s.get(), &Sincronizador::pasadaTerminada);
        b.pasada();
        b.esperar(300);
        QCOMPARE(b.remoto->subidas, 0);
        QCOMPARE(pasadas.size(), 1);
        QVERIFY(b.s->situacion().startsWith("Al día · "));
    }

    // 24 files give one save at the end with 24 entries; 26 files give a save at 25 and another at
    // the end with 26.
    void elIndiceSeGuardaCada25SubidasYAlFinal_data()
    {
        QTest::addColumn<int>("archivos");
        QTest::addColumn<QList<int>>("guardados");
        QTest::newRow("24") << 24 << QList<int>{24};
        QTest::newRow("26") << 26 << QList<int>{25, 26};
    }
    void elIndiceSeGuardaCada25SubidasYAlFinal()
    {
        QFETCH(int, archivos);
        QFETCH(QList<int>, guardados);
        Banco b;
        b.remoto->demoraMs = 2;
        for (int k = 0; k < archivos; ++k)
            escribir(b.ruta(QString("f%1.txt").arg(k)), "x");
        QList<int> entradas;
        // _guardadoTerminado fires after each index save; counting "\"id\"" in the file on disk
        // gives the entries written at that moment.
        QObject::connect(b.s.get(), &Sincronizador::_guardadoTerminado, [&] {
            entradas << leer(b.s->_indice()).count("\"id\"");
        });
        b.pasada();
        QCOMPARE(b.remoto->subidas, archivos);
        QCOMPARE(entradas, guardados);
    }

    // The saved index has a.txt at 3 bytes, so rewriting it with 4 bytes makes it changed. The new
    // copy goes up first, getting id 100 from the fake, and only then is the old id 7 deleted.
    void unArchivoCambiadoSeSubeYDespuesSeBorraElAnterior()
    {
        Banco b;
        escribir(b.ruta(".vexo/indice.json"),
                 R"({"v":2,"archivos":{"a.txt":{"id":"7","tam":3,"mod":1000},"borrado.txt":{"id":"8","tam":1,"mod":1}},"carpetas":{}})");
        // Reloads so the engine starts from the index just written.
        QCoro::waitFor(b.s->preparar());
        escribir(b.ruta("a.txt"), "abcd");
        b.pasada();
        QCOMPARE(b.remoto->registro, (QStringList{"subir -/a.txt", "eliminar 7"}));
        const std::optional<EntradaArchivo> e = b.s->indice().archivos.valor("a.txt");
        QCOMPARE(e->id, QString("100"));
        QCOMPARE(e->tam, 4);
        // A file deleted locally keeps its entry and its id.
        QVERIFY(b.s->indice().archivos.contiene("borrado.txt"));
        // The locally deleted file's id 8 stays listed beside the new 100.
        QCOMPARE(b.s->idsSubidos(), (QSet<QString>{"100", "8"}));
        // Unchanged now: the next pass uploads nothing.
        b.pasada();
        QCOMPARE(b.remoto->subidas, 1);
        QVERIFY(b.s->situacion().startsWith("Al día · "));
    }

    // With one file, the upload text names the file and gives no count.
    void textosDeUnArchivo()
    {
        Banco b;
        escribir(b.ruta("Informe.pdf"), "x");
        b.pasada();
        const QString h = hora(b.s->situacion());
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d$").match(h).hasMatch());
        QCOMPARE(b.estados, (QStringList{"Revisando…", "Subiendo Informe.pdf…", "1 archivo(s) subido(s) · " + h}));
    }

    // With demoraMs at 20 the uploads overlap, and each of the five files gets its own "Subiendo N
    // de 5 · name" text.
    void textosDeCincoArchivos()
    {
        Banco b;
        b.remoto->demoraMs = 20;
        for (const char *n : {"a", "b", "c", "d", "e"})
            escribir(b.ruta(n), "x");
        b.pasada();
        QStringList subiendo = b.estados.filter("Subiendo");
        QCOMPARE(subiendo.size(), 5);
        // Three workers start before any finishes: all three show 1.
        QRegularExpression forma("^Subiendo (\\d) de 5 · [a-e]$");
        QList<int> numeros;
        for (const QString &t : subiendo) {
            const auto m = forma.match(t);
            QVERIFY2(m.hasMatch(), qPrintable(t));
            numeros << m.captured(1).toInt();
        }
        QCOMPARE(numeros.mid(0, 3), (QList<int>{1, 1, 1}));
        QVERIFY(numeros.at(3) >= 2 && numeros.at(4) >= numeros.at(3));
        QCOMPARE(b.estados.last(), "5 archivo(s) subido(s) · " + hora(b.estados.last()));
    }

    void fallos_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("grave");
        QTest::addColumn<QString>("final");
        QTest::addColumn<int>("subidos");
        // 10 files; "grave" ones fail every upload after the second.
        QTest::newRow("error del servicio en uno") << "api" << false << "Error: Nombre no válido (1 pendiente(s))" << 9;
        QTest::newRow("413 sin espacio en el mensaje") << "413" << false << "Error: Demasiado grande (1 pendiente(s))" << 9;
        QTest::newRow("archivo ilegible") << "archivo" << false << "Error: No se pudo subir f3 (1 pendiente(s))" << 9;
        QTest::newRow("respuesta rara") << "respuesta" << false << "Error: No se pudo subir f3 (1 pendiente(s))" << 9;
        QTest::newRow("todos con un mensaje") << "todos" << false << "Error: Error del servidor (500) (10 pendiente(s))" << 0;
        QTest::newRow("sin conexión") << "conexion" << true << "Error: Sin conexión (8 pendiente(s))" << 2;
        QTest::newRow("plan lleno") << "espacio" << true
                                    << "Error: Sin espacio en su plan. Libere espacio o mejore el plan. (8 pendiente(s))" << 2;
        QTest::newRow("sesión expirada") << "expirada" << true
                                         << "Error: Su sesión expiró. Inicie sesión de nuevo. (8 pendiente(s))" << 2;
    }
    void fallos()
    {
        QFETCH(QString, tipo);
        QFETCH(bool, grave);
        QFETCH(QString, final);
        QFETCH(int, subidos);
        Banco b;
        for (int k = 0; k < 10; ++k)
            escribir(b.ruta(QString("f%1").arg(k)), "x");
        int intentos = 0;
        b.remoto->alSubir = [&](const QString &nombre) {
            ++intentos;
            if (tipo == "todos")
                throw ApiError("Error del servidor (500)", 500);
            // Grave kinds let the first two uploads through; the other kinds fail only f3.
            if (grave ? b.remoto->subidas < 2 : nombre != "f3")
                return;
            if (tipo == "api")
                throw ApiError("Nombre no válido", 400);
            if (tipo == "413")
                throw ApiError("Demasiado grande", 413);
            if (tipo == "archivo")
                throw FalloArchivo("permiso denegado");
            if (tipo == "respuesta")
                throw FalloRespuesta("sin id");
            if (tipo == "conexion")
                throw FalloConexion("Connection refused");
            if (tipo == "espacio")
                throw ApiError("No tiene espacio suficiente en su plan.", 413);
            if (tipo == "expirada")
                throw ApiError("Su sesión expiró. Inicie sesión de nuevo.", 0, true);
        };
        b.pasada();
        QCOMPARE(b.s->situacion(), final);
        QCOMPARE(b.remoto->subidas, subidos);
        // Only uploaded files enter the index.
        QCOMPARE(int(b.s->indice().archivos.size()), subidos);
        // Every worker stops after its current file: nothing is tried after the failure.
        if (grave)
            QCOMPARE(intentos, 3);
        // The files that failed are tried again by the next pass.
        b.remoto->alSubir = nullptr;
        // With no failures left, the next pass uploads the rest, ten in all.
        b.pasada();
        QCOMPARE(b.remoto->subidas, 10);
    }

    // A request made during a pass returns at once and leaves a follow-up. That gives two passes,
    // but a.txt goes up only once.
    void unaPasadaPedidaDuranteOtraLaSigue()
    {
        Banco b;
        b.remoto->demoraMs = 100;
        escribir(b.ruta("a.txt"), "a");
        QSignalSpy pasadas(b.s.get(), &Sincronizador::pasadaTerminada);
        auto primera = b.s->sincronizar();
        QCoro::waitFor(b.s->sincronizar()); // returns at once
        QVERIFY(b.s->corriendo());
        QCoro::waitFor(primera);
        QCOMPARE(pasadas.size(), 1);
        QVERIFY(pasadas.wait(2000));
        QCOMPARE(b.s->pasadas(), 2);
        QCOMPARE(b.remoto->subidas, 1);
    }

    void detenerDuranteUnaPasadaTerminaLoEnCursoYNoSigue()
    {
        Banco b;
        b.remoto->demoraMs = 100;
        for (int k = 0; k < 9; ++k)
            escribir(b.ruta(QString("f%1").arg(k)), "x");
        // "reciente" is half a second old, too recent to upload, so it would ask for a follow-up
        // that must not run after detener.
        escribir(b.ruta("reciente"), "x", double(QDateTime::currentSecsSinceEpoch()) + 0.5 - 1); // asks for a follow-up
        auto pasada = b.s->sincronizar();
        // Waits until uploads are under way, so detener lands mid-pass.
        QTRY_VERIFY(b.s->situacion().startsWith("Subiendo"));
        QCoro::waitFor(b.s->detener());
        QCOMPARE(b.s->situacion(), "Detenido");
        QCoro::waitFor(pasada);
        QCOMPARE(b.remoto->subidas, 3); // the three in flight
        QCOMPARE(b.s->situacion(), "3 archivo(s) subido(s) · " + hora(b.s->situacion()));
        // The three finished uploads are saved in the index before the pass returns.
        QVERIFY(leer(b.s->_indice()).contains("f"));
        b.esperar(300);
        QCOMPARE(b.s->pasadas(), 1);
    }

    // detener on an engine that is already stopped emits nothing. A second engine on the same
    // folder changes its status exactly three times in a one-file pass.
    void laSituacionSoloAvisaCuandoCambia()
    {
        Banco b;
        QSignalSpy cambios(b.s.get(), &Sincronizador::situacionChanged);
        QCoro::waitFor(b.s->detener()); // already "Detenido"
        QCOMPARE(cambios.size(), 0);
        escribir(b.ruta("a"), "a");
        // Default settings, so no short periods and no fake clock.
        Sincronizador otro(b.dir.path(), b.remoto, AjustesSync());
        QSignalSpy cambiosOtro(&otro, &Sincronizador::situacionChanged);
        QCoro::waitFor(otro.preparar());
        QCoro::waitFor(otro.sincronizar());
        QCOMPARE(cambiosOtro.size(), 3); // Revisando…, Subiendo a…, 1 archivo(s)…
    }

    // After a pass, the root is removed. The next pass recreates the root and the index, ends up
    // to date and uploads nothing more.
    void laRaizBorradaSeRecreaAlGuardar()
    {
        Banco b;
        escribir(b.ruta("a.txt"), "a");
        b.pasada();
        QVERIFY(QDir(b.dir.path()).removeRecursively());
        b.pasada();
        QVERIFY(b.s->situacion().startsWith("Al día · "));
        QVERIFY(QFile::exists(b.s->_indice()));
        QCOMPARE(b.remoto->subidas, 1);
    }

    // A file dated in the future would never be old enough; it goes up once a
    // later pass finds it unchanged, and asks for no endless follow-ups.
    void unArchivoConFechaFuturaSeSubeUnaVezQuieto()
    {
        // With a time one day ahead, the first pass uploads nothing and asks for one follow-up.
        // That pass finds the file unchanged and uploads it.
        Banco b;
        const double manana = double(QDateTime::currentSecsSinceEpoch() + 86400);
        escribir(b.ruta("futuro.txt"), "f", manana);
        QSignalSpy pasadas(b.s.get(), &Sincronizador::pasadaTerminada);
        b.pasada();
        QCOMPARE(b.remoto->subidas, 0);
        QVERIFY(pasadas.wait(2000)); // one follow-up
        QCOMPARE(b.remoto->subidas, 1);
        b.esperar(500);
        QCOMPARE(b.s->pasadas(), 2); // and no more
        // A manual pass afterwards finds nothing new and schedules nothing.
        b.pasada();
        QCOMPARE(b.remoto->subidas, 1);
        b.esperar(300);
        QCOMPARE(b.s->pasadas(), 3);

        // Changed again, still in the future: the same once-quiet rule.
        escribir(b.ruta("futuro.txt"), "ff", manana + 1);
        b.pasada();
        QCOMPARE(b.remoto->subidas, 1);
        QVERIFY(pasadas.wait(2000));
        QCOMPARE(b.remoto->subidas, 2);
        // The replaced copy is deleted once.
        QCOMPARE(b.remoto->registrosDe("eliminar").size(), 1);
    }
};

// A GUI-less application is enough, since only timers, signals and the event loop are used.
QTEST_GUILESS_MAIN(TestPasada)
#include "tst_pasada.moc"
