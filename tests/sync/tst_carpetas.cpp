// Local folders mapped to service folders: shared lookups, reuse by exact name,
// the one-time recovery from a lost folder, and the repair of old indexes.
#include "sync_prueba.h"
#include "sync/sincronizador.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {
// Test bench: a temporary folder as the sync root and one fake service shared with the engine; the
// engine is built only in crear(), so a test can first seed the service or write an old index into
// the folder.
struct Banco {
    QTemporaryDir dir;
    std::shared_ptr<RemotoFalso> remoto = std::make_shared<RemotoFalso>();
    std::unique_ptr<Sincronizador> s;

    // Builds the engine and waits for preparar() to finish, so any index loading or repair is done
    // before the test looks at indice() or the service log.
    void crear()
    {
        AjustesSync a;
        // Both delays are 50 ms, so the passes these tests start are not held back for long.
        a.espera = a.seguimiento = 50ms;
        s = std::make_unique<Sincronizador>(dir.path(), remoto, a);
        QCoro::waitFor(s->preparar());
    }
    QString ruta(const QString &r) const { return dir.filePath(r); }
};
}

class TestCarpetas : public QObject {
    Q_OBJECT

private slots:
    // Three files under one new two-level folder, uploaded in a single pass.
    void tresArchivosDeUnaCarpetaNuevaLaBuscanYCreanUnaVez()
    {
        Banco b;
        b.crear();
        // A 20 ms delay on every fake call keeps the three uploads in flight together, so each
        // would ask for "Nueva/Sub" at the same time if lookups were not shared.
        b.remoto->demoraMs = 20;
        for (const char *n : {"Nueva/Sub/a", "Nueva/Sub/b", "Nueva/Sub/c"})
            escribir(b.ruta(n), "x");
        QCoro::waitFor(b.s->sincronizar());
        QCOMPARE(b.remoto->subidas, 3);
        // One listing and one creation per folder, ancestors shared as well.
        QCOMPARE(b.remoto->registrosDe("listar"), (QStringList{"listar -", "listar 100"}));
        // "-" stands for no parent folder; "Nueva" is created first and gets id 100, and "Sub" is
        // then created inside it.
        QCOMPARE(b.remoto->registrosDe("crear"), (QStringList{"crear -/Nueva", "crear 100/Sub"}));
        // The index maps the local path "Nueva/Sub" to "101", the id handed out after "Nueva" got
        // 100.
        QCOMPARE(*b.s->indice().carpetas.valor("Nueva/Sub"), QString("101"));
    }

    // Folders that already exist at the service are seeded before the engine starts.
    void unaCarpetaExistenteSeReusaSoloConElMismoNombreExacto()
    {
        Banco b;
        const QString docs = b.remoto->nuevaCarpeta("Docs");
        const QString sub = b.remoto->nuevaCarpeta("Sub", docs);
        // The service has "fotos" in lower case, with its own "Sub", while the local folder is
        // "Fotos".
        const QString minus = b.remoto->nuevaCarpeta("fotos");
        b.remoto->nuevaCarpeta("Sub", minus);
        b.crear();
        escribir(b.ruta("Docs/Sub/a.txt"), "a");
        escribir(b.ruta("Fotos/b.jpg"), "b");
        QCoro::waitFor(b.s->sincronizar());
        QCOMPARE(*b.s->indice().carpetas.valor("Docs"), docs);
        QCOMPARE(*b.s->indice().carpetas.valor("Docs/Sub"), sub);
        // The upload went straight into the reused "Sub", with no new folder made for it.
        QVERIFY(b.remoto->registro.contains("subir " + sub + "/a.txt"));
        // "fotos" is not "Fotos": a new folder.
        QCOMPARE(b.remoto->registrosDe("crear"), QStringList{"crear -/Fotos"});
    }

    // The index remembers folders 50 and 51, which the service lacks, and 52 and 53, which it has.
    void unaCarpetaPerdidaEnElServicioSeBuscaDeNuevoUnaVez()
    {
        Banco b;
        escribir(b.ruta(".vexo/indice.json"),
                 R"({"v":2,"archivos":{},"carpetas":{"Docs":"50","Docs/Sub":"51","Otra":"52","Docsx":"53"}})");
        b.remoto->items.append({"52", "Otra", true, std::nullopt, {}});
        // "Docsx" shares the "Docs" prefix without lying below "Docs/", so dropping "Docs" must
        // leave it alone.
        b.remoto->items.append({"53", "Docsx", true, std::nullopt, {}});
        b.crear();
        escribir(b.ruta("Docs/Sub/a.txt"), "a");
        QCoro::waitFor(b.s->sincronizar());
        // One file ends up uploaded, even though its first attempt went to a lost folder.
        QVERIFY2(b.s->situacion().startsWith("1 archivo(s)"), qPrintable(b.s->situacion()));
        // Docs and everything below it were forgotten and made again; the rest stays.
        QCOMPARE(b.remoto->registrosDe("subir"), (QStringList{"subir 51/a.txt", "subir 101/a.txt"}));
        // The kept entries stay first and the folders made again come after them, in
        // parent-then-child order.
        QCOMPARE(b.s->indice().carpetas.claves(), (QStringList{"Otra", "Docsx", "Docs", "Docs/Sub"}));
        // The folder made again gets a new id: 100, the first one the fake hands out.
        QCOMPARE(*b.s->indice().carpetas.valor("Docs"), QString("100"));
    }

    // Every upload fails with 404, whatever its folder.
    void unSegundo404FallaElArchivo()
    {
        Banco b;
        b.crear();
        escribir(b.ruta("Docs/a.txt"), "a");
        escribir(b.ruta("raiz.txt"), "r");
        b.remoto->alSubir = [](const QString &) { throw ApiError("La carpeta no existe.", 404); };
        QCoro::waitFor(b.s->sincronizar());
        // The status keeps the service's message and counts both files as still pending.
        QCOMPARE(b.s->situacion(), QString("Error: La carpeta no existe. (2 pendiente(s))"));
        // Twice for the file in Docs, once for the file in the root.
        QCOMPARE(b.remoto->registrosDe("subir").size(), 3);
    }

    // One failed folder lookup must reach every file waiting on it, and must not be kept as a
    // result.
    void unaBusquedaFallidaLlegaATodosYNoSeRecuerda()
    {
        Banco b;
        b.crear();
        b.remoto->demoraMs = 10;
        for (const char *n : {"D/a", "D/b", "D/c"})
            escribir(b.ruta(n), "x");
        // Only the first listing throws: fallas goes 1 → 0, and later calls see 0 > 0 as false.
        int fallas = 1;
        b.remoto->alListar = [&] {
            if (fallas-- > 0)
                throw ApiError("Servicio ocupado", 503);
        };
        QCoro::waitFor(b.s->sincronizar());
        // All three files waiting on "D" get the same error from the single listing.
        QCOMPARE(b.s->situacion(), QString("Error: Servicio ocupado (3 pendiente(s))"));
        QCOMPARE(b.remoto->registrosDe("listar").size(), 1);
        // Nothing was stored for "D", so the next pass looks it up again.
        QVERIFY(b.s->indice().carpetas.isEmpty());
        QCoro::waitFor(b.s->sincronizar());
        QCOMPARE(b.remoto->subidas, 3);
        // The second pass finds no "D", creates it once, and uploads all three files.
        QCOMPARE(b.remoto->registrosDe("crear"), QStringList{"crear -/D"});
    }

    // Rows for an old index whose keys read "ocumentos" where the local folder is "Documentos":
    // the local files to write, the index bytes, and the file keys, folder keys and service
    // renames expected after start.
    void reparacion_data()
    {
        QTest::addColumn<QStringList>("locales");
        QTest::addColumn<QByteArray>("indice");
        QTest::addColumn<QStringList>("archivos");
        QTest::addColumn<QStringList>("carpetas");
        QTest::addColumn<QStringList>("renombres");
        // %MOD% is filled in by reparacion() so the stored times match the local files; each
        // stored tam of 1 matches the one-byte content "x" that reparacion() writes.
        const QByteArray viejo = R"({"archivos":{"ocumentos/a.txt":{"id":"1","tam":1,"mod":%MOD%},"nota.txt":{"id":"2","tam":1,"mod":%MOD%}},"carpetas":{"ocumentos":"9","ocumentos/Sub":"10"}})";
        // A local "Documentos/a.txt" matching the entry confirms the repair: both keys gain the
        // "D", and service folder 9 is renamed.
        QTest::newRow("se corrige") << QStringList{"Documentos/a.txt", "nota.txt"} << viejo
                                    << QStringList{"nota.txt", "Documentos/a.txt"}
                                    << QStringList{"Documentos", "Documentos/Sub"} << QStringList{"renombrar 9 Documentos"};
        // When "ocumentos/a.txt" also exists locally, the short name is taken as real and nothing
        // changes.
        QTest::newRow("existe el nombre corto") << QStringList{"Documentos/a.txt", "ocumentos/a.txt", "nota.txt"} << viejo
                                                << QStringList{"ocumentos/a.txt", "nota.txt"}
                                                << QStringList{"ocumentos", "ocumentos/Sub"} << QStringList{};
        // "otro.txt" matches no indexed entry, so the longer name is never confirmed.
        QTest::newRow("sin archivo que lo confirme") << QStringList{"Documentos/otro.txt"} << viejo
                                                     << QStringList{"ocumentos/a.txt", "nota.txt"}
                                                     << QStringList{"ocumentos", "ocumentos/Sub"} << QStringList{};
        // The same data marked "v":2 is not repaired, even though "Documentos/a.txt" is present.
        QTest::newRow("versión 2 no se repara") << QStringList{"Documentos/a.txt"} << QByteArray(viejo).replace("{\"archivos\"", "{\"v\":2,\"archivos\"")
                                                << QStringList{"ocumentos/a.txt", "nota.txt"}
                                                << QStringList{"ocumentos", "ocumentos/Sub"} << QStringList{};
    }
    void reparacion()
    {
        QFETCH(QStringList, locales);
        QFETCH(QByteArray, indice);
        QFETCH(QStringList, archivos);
        QFETCH(QStringList, carpetas);
        QFETCH(QStringList, renombres);
        Banco b;
        // Local times are set in seconds; the index keeps milliseconds, so %MOD% becomes
        // 1600000000 × 1000 = 1600000000000.
        const qint64 mod = 1600000000;
        for (const QString &l : locales)
            escribir(b.ruta(l), "x", double(mod));
        escribir(b.ruta(".vexo/indice.json"), indice.replace("%MOD%", QByteArray::number(mod * 1000)));
        // The repair runs inside preparar(), reached through crear().
        b.crear();
        QCOMPARE(b.s->indice().archivos.claves(), archivos);
        QCOMPARE(b.s->indice().carpetas.claves(), carpetas);
        QCOMPARE(b.remoto->registrosDe("renombrar"), renombres);
        // Every row ends at version 2, including the rows where nothing was repaired.
        QCOMPARE(b.s->indice().version, 2);
    }

    // Starts through iniciar() rather than crear(), so the test can check the engine's state after
    // a failed start.
    void unaEntradaQueNoEsObjetoDetieneElArranque()
    {
        Banco b;
        // The value for "ocumentos/a" is the number 5, not an object; "Documentos/a" exists, so
        // the repair looks at that entry.
        escribir(b.ruta(".vexo/indice.json"), R"({"v":1,"archivos":{"ocumentos/a":5},"carpetas":{}})");
        escribir(b.ruta("Documentos/a"), "x");
        AjustesSync a;
        Sincronizador s(b.dir.path(), b.remoto, a);
        QCoro::waitFor(s.iniciar());
        // An entry that is not an object fails the repair: the engine stays
        // stopped, and its status says so.
        QVERIFY2(s.situacion().startsWith("Error: "), qPrintable(s.situacion()));
        QVERIFY(!s.listo());
        QVERIFY(!s.vigilando());
        // A sync asked for after the failed start runs no pass: pasadas() stays 0.
        QCoro::waitFor(s.sincronizar());
        QCOMPARE(s.pasadas(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCarpetas)
#include "tst_carpetas.moc"
