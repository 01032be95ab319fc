// The engine against a started vexo-servicio: a first sync and a change, a
// service folder lost meanwhile, the service going away mid-pass, a full
// plan, and an expired session.
#include "responder.h"
#include "sync_prueba.h"
#include "service/api.h"
#include "sync/sincronizador.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// Sets both espera and seguimiento to 100 ms so each pass in these tests waits only briefly.
AjustesSync ajustes()
{
    AjustesSync a;
    a.espera = a.seguimiento = 100ms;
    return a;
}

// Runs the listing coroutine to completion with QCoro::waitFor so a test can read service contents
// in order; called without a folder it lists the level where Proyecto, nota.txt and Lote are
// looked for.
QList<VexoItem> listar(std::optional<QString> carpeta = std::nullopt)
{
    return QCoro::waitFor(Api::i().listar(carpeta));
}

// Linear scan that returns the first item with exactly this name, or nullopt; with duplicate names
// the later ones are never seen.
std::optional<VexoItem> buscar(const QList<VexoItem> &items, const QString &nombre)
{
    for (const VexoItem &i : items)
        if (i.nombre == nombre)
            return i;
    return std::nullopt;
}

// Every file below a service folder, by name (a name may come more than once).
QStringList archivosBajo(std::optional<QString> carpeta)
{
    QStringList nombres;
    for (const VexoItem &i : listar(carpeta)) {
        // Folders recurse by id with one listing request per folder, so nesting depth has no limit
        // here.
        if (i.esCarpeta)
            nombres += archivosBajo(i.id);
        else
            nombres << i.nombre;
    }
    return nombres;
}

// Returns N from a status shaped "Error: <motivo> (N pendiente(s))", else -1; motivo is escaped so
// its dots and other characters match literally, e.g. "Error: Sin conexión (2 pendiente(s))" with
// "Sin conexión" gives 2.
int pendientes(const QString &estado, const QString &motivo)
{
    const auto m = QRegularExpression("^Error: " + QRegularExpression::escape(motivo) + " \\((\\d+) pendiente\\(s\\)\\)$").match(estado);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
}

// Every test shares one started service, one in-memory store and one temporary home folder, set up
// once in initTestCase together with a login, so files and folders left by one test remain on the
// service for the next.
class TestServicio : public QObject {
    Q_OBJECT
    ServicioSync _servicio;
    // The same store is handed to the Api installed in initTestCase.
    std::shared_ptr<AlmacenMemoria> _almacen = std::make_shared<AlmacenMemoria>();
    // Used as HOME for the whole run and removed with the test object.
    QTemporaryDir _casa;

    // Each engine gets its own ApiRemoto and the short timings, and preparar is awaited before it
    // is returned, so tests only call sincronizar on a prepared engine.
    std::unique_ptr<Sincronizador> motor(const QString &raiz)
    {
        auto s = std::make_unique<Sincronizador>(raiz, std::make_shared<ApiRemoto>(), ajustes());
        QCoro::waitFor(s->preparar());
        return s;
    }

    void ingresar()
    {
        QCoro::waitFor(Api::i().login("ana@vexo.test", "vexo-demo-1"));
        QVERIFY(Api::i().conectado());
    }

private slots:
    void initTestCase()
    {
        // Set before the service starts and before the Api exists, so code that resolves paths
        // from HOME uses the temporary folder.
        qputenv("HOME", _casa.path().toUtf8());
        QString motivo;
        // On failure iniciar fills motivo, which becomes the failure message.
        QVERIFY2(_servicio.iniciar(&motivo), qPrintable(motivo));
        Api::instalar(new Api(_servicio.base(), _almacen));
        ingresar();
    }

    void primeraSincronizacionYUnCambio()
    {
        QTemporaryDir d;
        escribir(d.filePath("nota.txt"), "nota");
        escribir(d.filePath("Proyecto/Sub/uno.txt"), "uno");
        escribir(d.filePath("Proyecto/Sub/dos.txt"), "dos");
        escribir(d.filePath("Proyecto/vacío.txt"), "");
        auto s = motor(d.path());
        QCoro::waitFor(s->sincronizar());
        // Four files are written and three uploads are expected, so the empty vacío.txt is not
        // counted; comparing against the status's own last five characters checks only the text
        // before them.
        QCOMPARE(s->situacion(), "3 archivo(s) subido(s) · " + s->situacion().right(5));

        const auto proyecto = buscar(listar(), "Proyecto");
        QVERIFY(proyecto && proyecto->esCarpeta);
        const auto sub = buscar(listar(proyecto->id), "Sub");
        QVERIFY(sub);
        QStringList enSub = archivosBajo(sub->id);
        enSub.sort();
        // Sorted first, because the listing order is not assumed.
        QCOMPARE(enSub, (QStringList{"dos.txt", "uno.txt"}));
        const auto nota = buscar(listar(), "nota.txt");
        QVERIFY(nota && s->idsSubidos().contains(nota->id));

        // A change: the new copy goes up, the old one is deleted.
        escribir(d.filePath("nota.txt"), "nota cambiada");
        QCoro::waitFor(s->sincronizar());
        QCOMPARE(s->situacion(), "1 archivo(s) subido(s) · " + s->situacion().right(5));
        const QList<VexoItem> raiz = listar();
        // Exactly one nota.txt at the top level shows the old copy was deleted, not kept beside
        // the new one.
        QCOMPARE(std::count_if(raiz.begin(), raiz.end(), [](const VexoItem &i) { return i.nombre == "nota.txt"; }), 1);
        const auto nueva = buscar(raiz, "nota.txt");
        QVERIFY(nueva->id != nota->id);
        // 13 is the byte length of "nota cambiada": 4 + 1 + 8.
        QCOMPARE(nueva->tamano, 13);
        QVERIFY(!s->idsSubidos().contains(nota->id) && s->idsSubidos().contains(nueva->id));

        // The service folder Sub disappears: the next upload into it finds 404,
        // and the folder is looked up (and made) again.
        for (const VexoItem &i : listar(sub->id))
            QCoro::waitFor(Api::i().eliminar(i.id));
        // Sub's files are deleted first, then the folder itself.
        QCoro::waitFor(Api::i().eliminar(sub->id));
        escribir(d.filePath("Proyecto/Sub/tres.txt"), "tres");
        QCoro::waitFor(s->sincronizar());
        QCOMPARE(s->situacion(), "1 archivo(s) subido(s) · " + s->situacion().right(5));
        const auto subNueva = buscar(listar(proyecto->id), "Sub");
        QVERIFY(subNueva && subNueva->id != sub->id);
        // Only tres.txt: uno.txt and dos.txt, unchanged locally, are not sent again even though
        // their service copies were deleted.
        QCOMPARE(archivosBajo(subNueva->id), QStringList{"tres.txt"});
        // The index keeps Proyecto's first id; only Sub was replaced.
        QCOMPARE(*s->indice().carpetas.valor("Proyecto"), proyecto->id);
    }

    // Names arrive byte for byte, by upload (the picker and vexo-cli subir) and
    // by the folder sync, whose index keeps them as they are; on Linux a "\\"
    // is part of a name, never a folder.
    void nombresLleganTalCual_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::newRow("comillas") << "informe \"final\" de Ana.txt";
        QTest::newRow("barra invertida") << "barra\\invertida.txt";
        QTest::newRow("porcentajes") << "100% real, literal %22 y %0A.txt";
        QTest::newRow("espacios en los extremos") << " delante y detrás.txt ";
        QTest::newRow("emoji") << "😀 ñandú.txt";
        QTest::newRow("salto de línea") << "dos\nlíneas.txt";
    }
    void nombresLleganTalCual()
    {
        QFETCH(QString, nombre);
        QTemporaryDir d;
        const QString ruta = d.filePath(nombre);
        escribir(ruta, "contenido");

        // A fresh folder with a random suffix for each row, so rows do not see one another's
        // uploads on the shared service.
        const QString carpeta = QCoro::waitFor(Api::i().crearCarpeta(std::nullopt, "subida " + QString::number(QRandomGenerator::global()->generate())));
        const QString id = QCoro::waitFor(Api::i().subirRuta(carpeta, ruta, nombre));
        const QList<VexoItem> subidos = listar(carpeta);
        QCOMPARE(subidos.size(), qsizetype(1));
        QCOMPARE(subidos.first().id, id);
        // Compared exactly, so trimming, escaping or unquoting along the way would fail the row.
        QCOMPARE(subidos.first().nombre, nombre);

        auto s = motor(d.path());
        QCoro::waitFor(s->sincronizar());
        QCOMPARE(s->situacion(), "1 archivo(s) subido(s) · " + s->situacion().right(5));
        QCOMPARE(s->indice().archivos.size(), qsizetype(1));
        const std::optional<EntradaArchivo> entrada = s->indice().archivos.valor(nombre);
        QVERIFY(entrada && entrada->id);
        // The file sits at the root of the synced folder, so the index holds no folder entries.
        QCOMPARE(s->indice().carpetas.size(), qsizetype(0));
        bool esta = false;
        for (const VexoItem &i : listar())
            esta = esta || (i.id == *entrada->id && i.nombre == nombre && !i.esCarpeta);
        QVERIFY(esta);
    }

    void sinConexionAMitadDeUnaPasadaYDespuesSigue()
    {
        QTemporaryDir d;
        // Forty 2000-byte files named f00 to f39; the width-2, '0'-filled argument keeps the names
        // the same length.
        for (int k = 0; k < 40; ++k)
            escribir(d.filePath(QString("Lote/f%1.txt").arg(k, 2, 10, QChar('0'))), QByteArray(2000, 'x'));
        auto s = motor(d.path());
        QObject::connect(s.get(), &Sincronizador::situacionChanged, [&] {
            static const QRegularExpression subiendo("^Subiendo (\\d+) de 40");
            // The service is killed once the status reaches upload 8 or beyond.
            const auto m = subiendo.match(s->situacion());
            if (m.hasMatch() && m.captured(1).toInt() >= 8)
                _servicio.matar(); // replies in flight are cut
        });
        QCoro::waitFor(s->sincronizar());
        // Disconnected so the second pass, after the restart, cannot kill the service again.
        QObject::disconnect(s.get(), &Sincronizador::situacionChanged, nullptr, nullptr);
        const int subidos = int(s->indice().archivos.size());
        // E.g. if 25 files made it into the index, the status must report 15 pending.
        QVERIFY(subidos >= 7 && subidos < 40);
        QCOMPARE(pendientes(s->situacion(), "Sin conexión"), 40 - subidos);

        QString motivo;
        // Restarted on the same port so the engine's base address still reaches it.
        QVERIFY2(_servicio.iniciar(&motivo, _servicio.puerto()), qPrintable(motivo));
        QCoro::waitFor(s->sincronizar());
        QCOMPARE(s->situacion(), QString("%1 archivo(s) subido(s) · ").arg(40 - subidos) + s->situacion().right(5));
        const auto lote = buscar(listar(), "Lote");
        QVERIFY(lote);
        QStringList nombres = archivosBajo(lote->id);
        // Replies lost with the connection may leave a copy of the files in flight.
        QVERIFY(nombres.size() >= 40 && nombres.size() <= 43);
        nombres.removeDuplicates();
        // Duplicates aside, exactly the 40 local names are on the service.
        QCOMPARE(nombres.size(), 40);
    }

    // A reply cut short after its headers is a lost connection: the pass stops
    // with "Sin conexión", and no file counts as uploaded.
    void respuestaCortadaEsSinConexion()
    {
        Responder cortado;
        RespuestaGuion r;
        r.cuerpo = R"({"id":"7","name":"a.txt"})";
        // The scripted reply is cut at this point for every upload request.
        r.cortarEn = 4;
        cortado.siempre("/api/files/upload", r);
        // The logged-in Api is kept so it can be put back; the temporary one is deleted first,
        // then the old one is reinstalled for the later tests.
        Api *antes = &Api::i();
        Api::instalar(new Api(cortado.base(), std::make_shared<AlmacenMemoria>()));
        QTemporaryDir d;
        escribir(d.filePath("a.txt"), "a");
        escribir(d.filePath("b.txt"), "b");
        auto s = motor(d.path());
        QCoro::waitFor(s->sincronizar());
        delete &Api::i();
        Api::instalar(antes);
        // Both files stay pending, and the index records neither.
        QCOMPARE(s->situacion(), QString("Error: Sin conexión (2 pendiente(s))"));
        QCOMPARE(s->indice().archivos.size(), 0);
    }

    void conElPlanLlenoLosTrabajadoresParan()
    {
        const QJsonValue perfil = Api::i()._json(QCoro::waitFor(Api::i()._pedir("GET", "/api/perfil", {}, Api::i()._auth())));
        const qint64 usado = perfil.toObject().value("usado").toInteger();
        // The quota is the current usage plus two 4096-byte files plus 100 bytes, so exactly two
        // fit; e.g. with 50000 used the quota is 58292, and a third file would need 62288.
        QCOMPARE(_servicio.comando({"cuota", "ana@vexo.test", QString::number(usado + 2 * 4096 + 100)}), 0);
        QTemporaryDir d;
        for (int k = 0; k < 20; ++k)
            escribir(d.filePath(QString("g%1.bin").arg(k)), QByteArray(4096, 'g'));
        auto s = motor(d.path());
        QCoro::waitFor(s->sincronizar());
        const int subidos = int(s->indice().archivos.size());
        QCOMPARE(subidos, 2);
        // 20 files minus the 2 that fit leaves 18.
        QCOMPARE(pendientes(s->situacion(), "Sin espacio en su plan. Libere espacio o mejore el plan."), 18);
        // The quota goes back to 10 GiB (10 << 30 bytes) so later tests are not blocked by it.
        QCOMPARE(_servicio.comando({"cuota", "ana@vexo.test", QString::number(10LL << 30)}), 0);
    }

    void unaSesionExpiradaDetieneElMotorPorElGancho()
    {
        QTemporaryDir raiz;
        QCoro::waitFor(Api::i().guardarPref("sync_ruta", raiz.path()));
        // The expiry hook stops synchronization; the test then checks that the active engine
        // disappears.
        Api::i().alExpirar = []() -> QCoro::Task<> { co_await desactivarSincronizacion(false); };
        QCoro::waitFor(activarSincronizacion());
        QPointer<Sincronizador> s = sincronizadorActivo();
        QVERIFY(s);
        QStringList estados;
        // Every status is kept, so passing states such as "Detenido" can still be checked after
        // the engine is gone.
        QObject::connect(s, &Sincronizador::situacionChanged, [&] { estados << s->situacion(); });
        // Waits for the first pass to finish before the session is dropped.
        QTRY_VERIFY(s->situacion().startsWith("Al día"));

        // The service forgets the session; the next upload gets 401.
        QCoro::waitFor(Api::i()._pedir("POST", "/api/auth/logout", {}, Api::i()._auth()));
        for (int k = 0; k < 6; ++k)
            escribir(raiz.filePath(QString("e%1").arg(k)), "x");
        // Allows up to 5 s for the hook to remove the active engine.
        QTRY_VERIFY_WITH_TIMEOUT(!sincronizadorActivo(), 5000);
        QTRY_VERIFY(estados.last().startsWith("Error"));
        // All six new files remain pending under the expired-session message.
        QCOMPARE(pendientes(estados.last(), "Su sesión expiró. Inicie sesión de nuevo."), 6);
        QVERIFY(estados.contains("Detenido"));
        QVERIFY(!Api::i().conectado());
        // The stored sync preference stays "1" after the hook stops the engine.
        QCOMPARE(QCoro::waitFor(Api::i().leerPref("sync")), QString("1"));
    }
};

QTEST_GUILESS_MAIN(TestServicio)
#include "tst_servicio.moc"
