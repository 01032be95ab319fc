// The index file: what a load makes of each kind of file, and the exact bytes
// of a save.
#include "sync_prueba.h"
#include "sync/sincronizador.h"

#include "esperar.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMultiMap>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

namespace {
// An unopenable or missing file gives an empty array, because readAll() on a closed QFile returns
// nothing.
QByteArray leer(const QString &ruta)
{
    QFile f(ruta);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The names of the indexes set aside in a root's ".vexo", sorted.
QStringList danados(const QString &raiz)
{
    // The Hidden and System flags keep any entry from being filtered out, and sorting by name
    // makes first() the same on every run.
    return QDir(raiz + "/.vexo").entryList({"indice.danado-*"}, QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
}

// Both durations are cut to 50 ms so that tests that start the engine don't wait on the defaults.
AjustesSync ajustes()
{
    AjustesSync a;
    a.espera = a.seguimiento = std::chrono::milliseconds(50);
    return a;
}
}

class TestIndice : public QObject {
    Q_OBJECT

private slots:
    // A null content means no index file is written at all, while QByteArray("") is written as an
    // empty file and is treated as damaged. A missing or null "v", and "v":1, all load as version
    // 2 without being set aside. Version 3 is kept. Version 5 with "archivos" as a list is set
    // aside but still reports 5. A "tam" written as text keeps its entry.
    void cargar_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("archivos");
        QTest::addColumn<int>("carpetas");
        QTest::addColumn<bool>("apartado"); // damaged: set aside, and the person told
        // Cut at 40 bytes, this text becomes the "truncado" row.
        const QByteArray bueno = R"({"v":2,"archivos":{"a.txt":{"id":"1","tam":1,"mod":2}},"carpetas":{"D":"9"}})";
        QTest::newRow("sin archivo") << QByteArray() << 2 << 0 << 0 << false;
        QTest::newRow("bueno") << bueno << 2 << 1 << 1 << false;
        QTest::newRow("versión 3") << QByteArray(R"({"v":3,"archivos":{},"carpetas":{"D":"9"}})") << 3 << 0 << 1 << false;
        QTest::newRow("sin v") << QByteArray(R"({"archivos":{},"carpetas":{}})") << 2 << 0 << 0 << false;
        QTest::newRow("v nulo") << QByteArray(R"({"v":null,"archivos":{},"carpetas":{}})") << 2 << 0 << 0 << false;
        QTest::newRow("v 1") << QByteArray(R"({"v":1,"archivos":{},"carpetas":{}})") << 2 << 0 << 0 << false;
        QTest::newRow("v texto") << QByteArray(R"({"v":"2","archivos":{"a":{}},"carpetas":{}})") << 2 << 0 << 0 << true;
        QTest::newRow("v decimal") << QByteArray(R"({"v":2.5,"archivos":{"a":{}},"carpetas":{}})") << 2 << 0 << 0 << true;
        QTest::newRow("versión 5 y archivos rotos") << QByteArray(R"({"v":5,"archivos":[],"carpetas":{}})") << 5 << 0 << 0 << true;
        QTest::newRow("carpeta con número") << QByteArray(R"({"v":2,"archivos":{"a":{}},"carpetas":{"D":9}})") << 2 << 0 << 0 << true;
        QTest::newRow("falta carpetas") << QByteArray(R"({"v":2,"archivos":{"a":{}}})") << 2 << 0 << 0 << true;
        QTest::newRow("JSON roto") << QByteArray(R"({"v":2,"archivos":{)") << 2 << 0 << 0 << true;
        QTest::newRow("lista") << QByteArray("[]") << 2 << 0 << 0 << true;
        QTest::newRow("UTF-8 inválido") << QByteArray("{\"v\":2,\"archivos\":{\"\xff\":{}},\"carpetas\":{}}") << 2 << 0 << 0 << true;
        QTest::newRow("truncado") << bueno.left(40) << 2 << 0 << 0 << true;
        QTest::newRow("vacío") << QByteArray("") << 2 << 0 << 0 << true;
        QTest::newRow("tam de texto se conserva") << QByteArray(R"({"v":2,"archivos":{"a":{"id":"1","tam":"5","mod":2}},"carpetas":{}})") << 2 << 1 << 0 << false;
    }
    void cargar()
    {
        QFETCH(QByteArray, contenido);
        QFETCH(int, version);
        QFETCH(int, archivos);
        QFETCH(int, carpetas);
        QFETCH(bool, apartado);
        QTemporaryDir d;
        // A root entry whose shortened name a repair would use: ocumentos → Documentos.
        escribir(d.filePath("Documentos/x.txt"), "x");
        // isNull() rather than isEmpty(): only the "sin archivo" row leaves the index absent.
        if (!contenido.isNull())
            escribir(d.filePath(".vexo/indice.json"), contenido);
        auto remoto = std::make_shared<RemotoFalso>();
        Sincronizador s(d.path(), remoto, ajustes());
        // preparar() loads the index, or sets it aside, before any check.
        QCoro::waitFor(s.preparar());
        QCOMPARE(s.indice().version, version);
        QCOMPARE(int(s.indice().archivos.size()), archivos);
        QCOMPARE(int(s.indice().carpetas.size()), carpetas);

        const QStringList apartados = danados(d.path());
        QCOMPARE(apartados.size(), apartado ? 1 : 0);
        QCOMPARE(s.aviso().isEmpty(), !apartado);
        if (apartado) {
            // The name must be "indice.danado-" followed by 8 digits, a dash, 6 digits and
            // ".json", the same stamp shape that losApartadosNoSePisan builds with
            // "yyyyMMdd-HHmmss".
            QVERIFY2(QRegularExpression("^indice\\.danado-\\d{8}-\\d{6}\\.json$").match(apartados.first()).hasMatch(),
                     qPrintable(apartados.first()));
            // The copy set aside must hold the damaged bytes unchanged.
            QCOMPARE(leer(d.filePath(".vexo/" + apartados.first())), contenido);
            QVERIFY2(s.aviso().contains(".vexo/" + apartados.first()), qPrintable(s.aviso()));
            // A fresh index stands in its place at once.
            QCOMPARE(leer(s._indice()), s.indice().escribir());
        }
    }

    // What is not a regular file of an index's size is never read (no hang on
    // a FIFO, no endless read of a device, nothing huge in memory): it is set
    // aside like any damaged index, and the folder's files go up again.
    void loQueNoEsUnArchivoComunSeAparta_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("enlace a /dev/zero") << "cero";
        QTest::newRow("más de 1 GiB") << "grande";
    }
    // Three kinds of index: a FIFO, a symbolic link to /dev/zero, and a sparse file one byte over
    // 1 GiB. Each one must be set aside, a warning given, and the path must then hold the empty
    // index. A following sync uploads a.txt once because the new index knows no file.
    void loQueNoEsUnArchivoComunSeAparta()
    {
        QFETCH(QString, tipo);
        QTemporaryDir d;
        QVERIFY(QDir().mkpath(d.filePath(".vexo")));
        const QString ruta = d.filePath(".vexo/indice.json");
        if (tipo == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(ruta).constData(), 0600), 0);
        } else if (tipo == "cero") {
            QVERIFY(QFile::link("/dev/zero", ruta));
        } else {
            QFile f(ruta); // sparse: no disk is used
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 2^30 + 1 = 1073741825 bytes, the smallest size above 1 GiB.
            QVERIFY(f.resize((qint64(1) << 30) + 1));
        }
        escribir(d.filePath("a.txt"), "abc");
        auto remoto = std::make_shared<RemotoFalso>();
        Sincronizador s(d.path(), remoto, ajustes());
        esperar(s.preparar());
        QCOMPARE(danados(d.path()).size(), 1);
        QVERIFY(!s.aviso().isEmpty());
        QCOMPARE(leer(ruta), QByteArray(R"({"v":2,"archivos":{},"carpetas":{}})"));
        QCoro::waitFor(s.sincronizar());
        QCOMPARE(remoto->subidas, 1);
    }

    // A damaged index never replaces one set aside earlier, even in the same second.
    void losApartadosNoSePisan()
    {
        QTemporaryDir d;
        const QDateTime ahora = QDateTime::currentDateTime();
        for (int k = 0; k < 2; ++k)
            escribir(d.filePath(".vexo/indice.danado-%1.json").arg(ahora.addSecs(k).toString("yyyyMMdd-HHmmss")), "previo");
        const QList<QByteArray> contenidos = {"{\"v\":2,", "roto"};
        for (const QByteArray &c : contenidos) {
            escribir(d.filePath(".vexo/indice.json"), c);
            // Each engine is destroyed at the end of its pass, before the next damaged index is
            // written.
            Sincronizador s(d.path(), std::make_shared<RemotoFalso>(), ajustes());
            esperar(s.preparar());
        }
        QMultiMap<QByteArray, QString> vistos;
        for (const QString &nombre : danados(d.path()))
            vistos.insert(leer(d.filePath(".vexo/" + nombre)), nombre);
        // QMultiMap sorts its keys bytewise: 'p' (0x70) < 'r' (0x72) < '{' (0x7B). So the four
        // contents come out in this order, and all four files must still exist.
        QCOMPARE(vistos.keys(), (QList<QByteArray>{"previo", "previo", "roto", "{\"v\":2,"}));
    }

    // Where no index can be written at all, the engine does not start: no file
    // goes up (it would go up again at every start), and the status says why.
    void unIndiceQueNoSePuedeEscribirDetieneElMotor_data()
    {
        // Each row blocks the save in its own way, and each motivo carries %1 for the root path.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("carpeta en su lugar") << "carpeta" << "Error: en lugar del índice hay una carpeta: %1/.vexo/indice.json";
        QTest::newRow(".vexo es un archivo") << "archivo" << "Error: no se pudo crear la carpeta %1/.vexo";
        QTest::newRow("temporal imposible") << "temporal" << "Error: no se pudo crear %1/.vexo/indice.json";
    }
    void unIndiceQueNoSePuedeEscribirDetieneElMotor()
    {
        QFETCH(QString, caso);
        QFETCH(QString, motivo);
        QTemporaryDir d;
        escribir(d.filePath("a.txt"), "abc");
        // The temporary name ends in this process's id, so a folder with that exact name blocks
        // only this process's save.
        if (caso == "carpeta")
            QVERIFY(QDir().mkpath(d.filePath(".vexo/indice.json")));
        else if (caso == "archivo")
            escribir(d.filePath(".vexo"), "no es una carpeta");
        else
            QVERIFY(QDir().mkpath(d.filePath(".vexo/indice.json.tmp-%1").arg(QCoreApplication::applicationPid())));
        auto remoto = std::make_shared<RemotoFalso>();
        Sincronizador s(d.path(), remoto, ajustes());
        // iniciar() is used here rather than preparar(), because the check is that the engine
        // refuses to start.
        QCoro::waitFor(s.iniciar());
        // startsWith allows more text after the reason.
        QVERIFY2(s.situacion().startsWith(motivo.arg(d.path())), qPrintable(s.situacion()));
        QVERIFY(!s.vigilando());
        QCoro::waitFor(s.sincronizar());
        // No pass runs at all, so a.txt is never uploaded.
        QCOMPARE(s.pasadas(), 0);
        QCOMPARE(remoto->subidas, 0);
        if (caso == "carpeta")
            QVERIFY(QFileInfo(d.filePath(".vexo/indice.json")).isDir());
    }

    // The index on disk has its members in another order and has blanks. The save writes "v",
    // "archivos" and "carpetas" in that fixed order, with no blanks, and keeps keys in the order
    // they were loaded ("z.txt", "raro", "Docs/…"; "Z" before "A"). The odd entry "raro" keeps its
    // own member order. "ñ" is written as UTF-8 and the quotes are escaped.
    void guardarEscribeJSONCompactoEnOrdenDeInsercion()
    {
        QTemporaryDir d;
        // Loaded in this order, with blanks; an entry of another shape stays as it was.
        escribir(d.filePath(".vexo/indice.json"),
                 "{ \"carpetas\": {\"Z\": \"5\", \"A\": \"6\"},\n"
                 "  \"archivos\": {\"z.txt\": {\"id\": \"1\", \"tam\": 10, \"mod\": -1002},\n"
                 "    \"raro\": {\"mod\": 1, \"id\": 7, \"otro\": [1, 2.5, \"x y\"]},\n"
                 "    \"Docs/\u00f1 \\\"q\\\".txt\": {\"id\": \"3\", \"tam\": 4, \"mod\": 1700000000123}},\n"
                 "  \"v\": 2 }");
        auto remoto = std::make_shared<RemotoFalso>();
        Sincronizador s(d.path(), remoto, ajustes());
        QCoro::waitFor(s.preparar());
        QCoro::waitFor(s._guardarIndice());
        QCOMPARE(leer(s._indice()),
                 QByteArray(R"({"v":2,"archivos":{"z.txt":{"id":"1","tam":10,"mod":-1002},"raro":{"mod":1,"id":7,"otro":[1,2.5,"x y"]},)"
                            "\"Docs/ñ \\\"q\\\".txt\":{\"id\":\"3\",\"tam\":4,\"mod\":1700000000123}},\"carpetas\":{\"Z\":\"5\",\"A\":\"6\"}}"));
        // The save must not leave a plain ".tmp" file beside the index.
        QVERIFY(!QFile::exists(s._indice() + ".tmp"));
        // The numeric id 7 of the odd entry is reported as "7", together with the text ids.
        QCOMPARE(s.idsSubidos(), (QSet<QString>{"1", "7", "3"}));
    }

    // a.txt changes on disk and is uploaded again. Its entry must stay first, ahead of b.txt,
    // rather than move to the end.
    void unaEntradaReemplazadaConservaSuLugar()
    {
        QTemporaryDir d;
        escribir(d.filePath(".vexo/indice.json"),
                 R"({"v":2,"archivos":{"a.txt":{"id":"1","tam":1,"mod":1},"b.txt":{"id":"2","tam":1,"mod":1}},"carpetas":{}})");
        escribir(d.filePath("a.txt"), "nuevo", 1000.5);
        auto remoto = std::make_shared<RemotoFalso>();
        Sincronizador s(d.path(), remoto, ajustes());
        QCoro::waitFor(s.preparar());
        QCoro::waitFor(s.sincronizar());
        // The last five characters are copied from the status itself, so only the prefix "1
        // archivo(s) subido(s) · " is really compared.
        QCOMPARE(s.situacion(), QString("1 archivo(s) subido(s) · ") + s.situacion().right(5));
        // tam 5 is the length of "nuevo". mod 1000500 is the file time 1000.5 s × 1000. id "100"
        // is what the fake remote returned for the upload.
        QCOMPARE(leer(s._indice()),
                 QByteArray(R"({"v":2,"archivos":{"a.txt":{"id":"100","tam":5,"mod":1000500},"b.txt":{"id":"2","tam":1,"mod":1}},"carpetas":{}})"));
    }

    // Unreadable text is set aside and an empty index is used instead. The one file then goes up,
    // and the rewritten index records it with tam 3.
    void unIndiceIlegibleEmpiezaDeCeroYSeReescribe()
    {
        QTemporaryDir d;
        escribir(d.filePath(".vexo/indice.json"), "no es JSON");
        escribir(d.filePath("a.txt"), "abc");
        auto remoto = std::make_shared<RemotoFalso>();
        Sincronizador s(d.path(), remoto, ajustes());
        QCoro::waitFor(s.preparar());
        QCoro::waitFor(s.sincronizar());
        QCOMPARE(remoto->subidas, 1);
        QVERIFY(leer(s._indice()).startsWith(R"({"v":2,"archivos":{"a.txt":{"id":"100","tam":3,)"));
    }

    // Both leftovers, the one carrying a process id and the plain ".tmp", must be gone after
    // preparar().
    void losTemporalesDeGuardadosCortadosSeQuitan()
    {
        QTemporaryDir d;
        escribir(d.filePath(".vexo/indice.json.tmp-999999"), "{\"v\":2,\"archivos\":{");
        escribir(d.filePath(".vexo/indice.json.tmp"), "{");
        auto remoto = std::make_shared<RemotoFalso>();
        Sincronizador s(d.path(), remoto, ajustes());
        QCoro::waitFor(s.preparar());
        // Only the new index, written at once because there was none.
        QCOMPARE(QDir(d.filePath(".vexo")).entryList(QDir::Files | QDir::Hidden), QStringList{"indice.json"});
    }

    // A version-3 index must survive a sync byte for byte, without being brought to version 2.
    void laVersion3SeEscribeComoEstaba()
    {
        QTemporaryDir d;
        escribir(d.filePath(".vexo/indice.json"), R"({"v":3,"archivos":{},"carpetas":{}})");
        auto remoto = std::make_shared<RemotoFalso>();
        Sincronizador s(d.path(), remoto, ajustes());
        QCoro::waitFor(s.preparar());
        QCoro::waitFor(s.sincronizar());
        QCOMPARE(leer(s._indice()), QByteArray(R"({"v":3,"archivos":{},"carpetas":{}})"));
    }

    void elPrimerGuardadoCreaLaCarpetaDelIndice()
    {
        QTemporaryDir d;
        auto remoto = std::make_shared<RemotoFalso>();
        // The root does not exist yet and has a trailing slash, which raiz() drops.
        Sincronizador s(d.filePath("raíz/"), remoto, ajustes());
        QCOMPARE(s.raiz(), d.filePath("raíz"));
        QCoro::waitFor(s.preparar());
        QCoro::waitFor(s.sincronizar());
        // The first sync creates "raíz/.vexo" and writes the empty index, and the status reports
        // success.
        QVERIFY(s.situacion().startsWith("Al día · "));
        QCOMPARE(leer(d.filePath("raíz/.vexo/indice.json")), QByteArray(R"({"v":2,"archivos":{},"carpetas":{}})"));
    }

    void unGuardadoFallidoDejaElIndiceAnteriorYLoDiceElEstado()
    {
        QTemporaryDir d;
        const QByteArray antes = R"({"v":2,"archivos":{},"carpetas":{}})";
        escribir(d.filePath(".vexo/indice.json"), antes);
        escribir(d.filePath("a.txt"), "abc");
        // The temporary file cannot be created: a folder stands in its place.
        QDir().mkpath(d.filePath(".vexo/indice.json.tmp-%1").arg(QCoreApplication::applicationPid()));
        auto remoto = std::make_shared<RemotoFalso>();
        Sincronizador s(d.path(), remoto, ajustes());
        QCoro::waitFor(s.preparar());
        QCoro::waitFor(s.sincronizar());
        QVERIFY2(s.situacion().startsWith("Error: no se pudo crear"), qPrintable(s.situacion()));
        // The failed save must leave the previous bytes in place.
        QCOMPARE(leer(s._indice()), antes);
    }
};

QTEST_GUILESS_MAIN(TestIndice)
#include "tst_indice.moc"
