// The files screen's state and operations, driven without a window: the
// service is a scripted responder and the dialogs answer from a script.

#include "esperar.h"
#include "files/abridor.h"
#include "files/archivos_page.h"
#include "files/rutinas.h"
#include "files/visor_page.h"
#include "interaccion_guion.h"
#include "responder.h"
#include "sesion_ana.h"
#include "service/api.h"
#include "shell/navegador.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using prueba::esperar;
using Pedido = Responder::Pedido;
using Guion = Responder::Guion;

namespace {
const QByteArray kListado = R"([
  {"id": "1", "name": "Fotos", "type": "folder"},
  {"id": "2", "name": "informe.final.pdf", "type": "file", "size": 2048, "preview": "p2"},
  {"id": "3", "name": "notas.txt", "type": "file", "size": 10, "vista": "texto", "preview": "p3"},
  {"id": "4", "name": "ajeno.txt", "type": "file", "size": 5, "propio": false, "area_id": "8"}
])";
const QByteArray kConEmpresa = R"({"id": 1, "empresa": {"nombre": "Acme"}})";
const QByteArray kSinEmpresa = R"({"id": 1, "empresa": null})";
}

// Each private slot is one test. `initTestCase` installs the session, the opener and the navigator
// stack once for the whole run. `init` and `cleanup` give every test a fresh scripted interaction,
// an empty request log and the default responder script.
class TstPantallaArchivos : public QObject {
    Q_OBJECT
    Responder servicio;
    // Created in `init` and installed as the interaction; `cleanup` uninstalls it before deleting
    // it. Queued answers and recorded notices therefore never carry over from one test to the
    // next.
    InteraccionGuion *ui = nullptr;
    // Session store returned by `instalarSesionDeAna`. Tests write keys into `datos` and then
    // reload the session so that `Api` sees the new values.
    std::shared_ptr<AlmacenMemoria> almacen;
    // Body returned for any `/api/user` request; `init` resets it to the with-company answer.
    QByteArray usuario = kConEmpresa;
    // Every URL handed to the installed opener, in call order; cleared in `init`.
    QList<QUrl> abiertas;
    // Value the opener lambda returns; false makes the opener report that it could not open the
    // URL.
    bool abridorAcepta = true;

    // The screen as the shell builds it: shown, first load done.
    std::unique_ptr<ArchivosPageState> pantalla()
    {
        // `pantalla()` activates the screen before starting it. `volverAlDestinoRecarga` checks
        // the reverse order and still expects exactly one listing request.
        auto e = std::make_unique<ArchivosPageState>();
        e->setActiva(true);
        e->iniciar();
        // Returns only after the first load has settled, so a test never begins while the screen
        // is still `cargando`.
        esperarCarga(*e);
        return e;
    }
    void esperarCarga(ArchivosPageState &e)
    {
        // Keeps processing events and polling for up to 10000 ms, and fails the current test if
        // the screen is still loading after that.
        QTRY_VERIFY_WITH_TIMEOUT(!e.cargando(), 10000);
    }
    // Returns the first item whose name matches exactly. Tests use it to reach fixture rows
    // without depending on their position.
    static VexoItem porNombre(const ArchivosPageState &e, const QString &nombre)
    {
        for (const VexoItem &it : e.elementos()) {
            if (it.nombre == nombre)
                return it;
        }
        // `qFatal` aborts the whole run, not just the current test, when a fixture name is
        // missing.
        qFatal("no item %s", qPrintable(nombre));
    }
    // Counts recorded requests with this method whose path starts with `ruta`. Because it matches
    // on a prefix, "/api/files" also counts "/api/files?carpeta_id=1" and
    // "/api/files?ambito=compartido".
    int cuantos(const QByteArray &metodo, const QByteArray &ruta) const
    {
        int n = 0;
        for (const Pedido &p : servicio.pedidos)
            n += p.metodo == metodo && p.ruta.startsWith(ruta);
        return n;
    }
    // Scans from the newest request to the oldest and returns a pointer into `servicio.pedidos`,
    // or nullptr when nothing matches. The pointer is valid only until the log changes, which is
    // why callers use it at once.
    const Pedido *ultimoA(const QByteArray &ruta) const
    {
        // `qsizetype` is signed, so with an empty log the start index is -1 and the loop does not
        // run.
        for (qsizetype k = servicio.pedidos.size() - 1; k >= 0; --k) {
            if (servicio.pedidos.at(k).ruta.startsWith(ruta))
                return &servicio.pedidos.at(k);
        }
        return nullptr;
    }
    // Default answers; a test overrides some paths with `extra`.
    std::function<std::optional<Guion>(const Pedido &)> extra;

private Q_SLOTS:
    // Runs once before all tests; the session, opener and navigator set here persist across every
    // test.
    void initTestCase()
    {
        // The session is bound to the responder's base address, so every API call the screen makes
        // reaches the scripted service.
        almacen = instalarSesionDeAna(servicio.base());
        QVERIFY(almacen);
        // The lambda captures `this`, which lives for the whole run. It records the URL and
        // reports success or failure according to `abridorAcepta`.
        instalarAbridor([this](const QUrl &u) {
            abiertas.append(u);
            return abridorAcepta;
        });
        // Starts from a single-page stack; `cleanup` restores this stack whenever a test changes
        // it.
        Navegador::i().reemplazarTodo("InicioPage");
    }
    void init()
    {
        ui = new InteraccionGuion;
        instalarInteraccion(ui);
        // Clearing the log makes `cuantos` and `ultimoA` see only the current test's requests.
        servicio.pedidos.clear();
        abiertas.clear();
        abridorAcepta = true;
        extra = nullptr;
        usuario = kConEmpresa;
        // Order matters in this script: a test's `extra` is consulted first, then the specific
        // paths, and anything left over gets a plain success reply.
        servicio.guion = [this](const Pedido &p) -> Guion {
            if (extra) {
                if (auto g = extra(p))
                    return *g;
            }
            if (p.ruta.startsWith("/api/user"))
                return Responder::json(200, usuario);
            // `&&` binds tighter than `||`, so this reads as (GET and path starting with
            // "/api/files?") or path exactly "/api/files" with any method. A GET gets the
            // four-item listing; any other method on the bare path gets an ok object.
            if (p.metodo == "GET" && p.ruta.startsWith("/api/files?") || p.ruta == "/api/files")
                return Responder::json(200, p.metodo == "GET" ? kListado : "{\"ok\":true}");
            // Uploads and folder creation both answer with a new id, so every upload in a batch
            // succeeds unless `extra` intercepts it.
            if (p.ruta.startsWith("/api/files/upload") || p.ruta.startsWith("/api/files/folder"))
                return Responder::json(200, R"({"id": "99"})");
            // The link returned here is the text the copy-link test expects to find on the
            // clipboard.
            if (p.ruta.startsWith("/api/files/share"))
                return Responder::json(200, "{\"url\": \"https://vexo.test/archivosboxview/p2\"}");
            // Two areas in this order. "ajeno.txt" carries `area_id` "8", so the dialog marks
            // "Legal" for that file.
            if (p.ruta.startsWith("/api/areas"))
                return Responder::json(200, R"({"areas": [{"id": "8", "nombre": "Legal"}, {"id": "9", "nombre": "Ventas"}]})");
            // The fallback is a success, so rename, delete, report and block requests succeed
            // unless a test overrides them.
            return Responder::json(200, "{\"ok\":true}");
        };
    }
    void cleanup()
    {
        // The interaction is uninstalled before it is deleted, so no later call can reach a
        // destroyed object.
        instalarInteraccion(nullptr);
        delete ui;
        ui = nullptr;
        // The stack is reset only when a test left it changed, for example after the
        // expired-session redirect.
        if (Navegador::i().pila() != QStringList{"InicioPage"})
            Navegador::i().reemplazarTodo("InicioPage");
    }

    // ------------------------------------------------------------ header and loading

    void saludoYAvatar_data()
    {
        // The greeting uses the first word of the name, and the avatar uses that word's first
        // letter in upper case. An empty name, or one starting with a space, falls back to "Mis
        // archivos" and "?".
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("inicial");
        QTest::newRow("nombre compuesto") << "Ana María" << "Hola, Ana" << "A";
        QTest::newRow("sin nombre") << "" << "Mis archivos" << "?";
        QTest::newRow("empieza con espacio") << " Ana" << "Mis archivos" << "?";
        // "élida Paz" gives the title "Hola, élida" with the word kept lower case, while the
        // initial becomes "É".
        QTest::newRow("minúscula acentuada") << "élida Paz" << "Hola, élida" << "É";
    }
    void saludoYAvatar()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, titulo);
        QFETCH(QString, inicial);
        // The name is stored and the session reloaded before the state object exists, so
        // `titulo()` and `inicial()` are read from the session without any load.
        almacen->datos.insert("nombre", nombre);
        QVERIFY(esperar(Api::i().cargarSesion()));
        ArchivosPageState e;
        QCOMPARE(e.titulo(), titulo);
        QCOMPARE(e.inicial(), inicial);
        // Puts back the default name so that later tests see "Ana María" again.
        almacen->datos.insert("nombre", "Ana María");
        QVERIFY(esperar(Api::i().cargarSesion()));
    }

    void conEmpresaHayPestanasYTituloDelNas()
    {
        auto e = pantalla();
        // Polled, because the company data may arrive after the listing has already settled.
        QTRY_VERIFY(e->hayEmpresa());
        QCOMPARE(e->pestanas().size(), 3);
        // With a company there are three tabs, and the third tab's label is built from the company
        // name.
        QCOMPARE(e->pestanas().at(2).toMap().value("etiqueta").toString(), QStringLiteral("NAS · Acme"));
        // The root line joins the root name with the item count, which is 4 for the fixture
        // listing.
        QCOMPARE(e->lineaRaiz(), QStringLiteral("Mis archivos · 4 elemento(s)"));
        e->cambiarAmbito("nas");
        QCOMPARE(e->tituloAmbito(), QStringLiteral("NAS de Acme"));
    }

    void sinEmpresaNoHayPestanasYSePreguntaEnCadaCarga()
    {
        usuario = kSinEmpresa;
        auto e = pantalla();
        // The first load asks for the user once. A second load must ask again, since no company
        // was found the first time.
        QTRY_COMPARE(cuantos("GET", "/api/user"), 1);
        esperar(e->_cargar());
        QTRY_COMPARE(cuantos("GET", "/api/user"), 2);
        QVERIFY(!e->hayEmpresa());
        QVERIFY(e->pestanas().isEmpty());
        QCOMPARE(e->lineaRaiz(), QStringLiteral("Mis archivos · 4 elemento(s)"));
    }

    void cargaFallidaSinElementosMuestraElAviso_data()
    {
        QTest::addColumn<bool>("conexion");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("conexión") << true << "Sin conexión con vexo.";
        QTest::newRow("servicio") << false << "La carpeta no existe.";
    }
    void cargaFallidaSinElementosMuestraElAviso()
    {
        QFETCH(bool, conexion);
        QFETCH(QString, titulo);
        // Every files request fails here. The `Guion{0, {}, {}, true}` form is what these tests
        // use for a lost connection; the other row answers 404 with a service message.
        extra = [conexion](const Pedido &p) -> std::optional<Guion> {
            if (!p.ruta.startsWith("/api/files"))
                return std::nullopt;
            if (conexion)
                return Guion{0, {}, {}, true};
            return Responder::json(404, R"({"error": "La carpeta no existe."})");
        };
        auto e = pantalla();
        // With nothing loaded, the failure fills the empty-state area instead of raising a notice.
        QCOMPARE(e->cuerpo(), QStringLiteral("fallo"));
        // A service error shows its own message as the title; a lost connection shows the fixed
        // connection text.
        QCOMPARE(e->vacioTitulo(), titulo);
        QVERIFY(ui->avisos.isEmpty());
    }

    void cargaFallidaConElementosLosDejaSinAviso()
    {
        auto e = pantalla();
        QCOMPARE(e->cuerpo(), QStringLiteral("mostrando"));
        // This override is set only after a successful first load, so the next reload fails while
        // four rows are already on screen.
        extra = [](const Pedido &p) -> std::optional<Guion> {
            return p.ruta.startsWith("/api/files") ? std::optional<Guion>(Guion{0, {}, {}, true}) : std::nullopt;
        };
        esperar(e->_cargar());
        // The failure is recorded in `error()`, while the body keeps showing the four earlier rows
        // and no notice is raised.
        QCOMPARE(e->error(), QStringLiteral("Sin conexión con vexo."));
        QCOMPARE(e->cuerpo(), QStringLiteral("mostrando"));
        QCOMPARE(e->modelo()->rowCount(), 4);
        QVERIFY(ui->avisos.isEmpty());
    }

    // Without the service, opening a folder or going back to the root shows the
    // failure under that name, never the items of the folder left behind; the
    // retry lists the folder once the service is back.
    void cargaFallidaDeOtraCarpetaMuestraElAviso()
    {
        auto e = pantalla();
        bool caido = true;
        // The lambda captures `caido` by reference, so the test can bring the service down and
        // back up between steps.
        extra = [&caido](const Pedido &p) -> std::optional<Guion> {
            return caido && p.ruta.startsWith("/api/files") ? std::optional<Guion>(Guion{0, {}, {}, true}) : std::nullopt;
        };
        // Opening "Fotos" while the service is down switches the title and drops the root rows,
        // leaving zero rows and the failure text.
        e->_abrirCarpeta(porNombre(*e, "Fotos"));
        esperarCarga(*e);
        QCOMPARE(e->titulo(), QStringLiteral("Fotos"));
        QCOMPARE(e->cuerpo(), QStringLiteral("fallo"));
        QCOMPARE(e->vacioTitulo(), QStringLiteral("Sin conexión con vexo."));
        QCOMPARE(e->modelo()->rowCount(), 0);
        // Retrying while the service is still down keeps the failure state.
        e->cargar(); // "Actualizar" and "Reintentar"
        esperarCarga(*e);
        QCOMPARE(e->cuerpo(), QStringLiteral("fallo"));

        // With the service back, the reload lists the folder by its id, which is 1 in the fixture.
        caido = false;
        esperar(e->_cargar());
        QCOMPARE(e->cuerpo(), QStringLiteral("mostrando"));
        QCOMPARE(servicio.ultimo().ruta, QByteArray("/api/files?carpeta_id=1"));
        caido = true;
        // Going back to the root while down shows a count of 0, not the four items of the folder
        // just left.
        e->irA(0);
        esperarCarga(*e);
        QCOMPARE(e->cuerpo(), QStringLiteral("fallo"));
        QCOMPARE(e->lineaRaiz(), QStringLiteral("Mis archivos · 0 elemento(s)"));
        QVERIFY(ui->avisos.isEmpty());
    }

    void volverAlDestinoRecarga()
    {
        // Built first, then marked active by the shell: one load, not two.
        {
            // `nueva` is scoped so it is destroyed before `pantalla()` builds the screen under
            // test. Starting first and then activating must issue exactly one listing request.
            ArchivosPageState nueva;
            nueva.iniciar();
            nueva.setActiva(true);
            esperarCarga(nueva);
            // The 100 ms wait gives a possible second load time to be sent before the count is
            // checked.
            QTest::qWait(100);
            QCOMPARE(cuantos("GET", "/api/files"), 1);
        }
        auto e = pantalla();
        const int antes = cuantos("GET", "/api/files");
        // Deactivating sends nothing; reactivating triggers exactly one reload.
        e->setActiva(false);
        QCOMPARE(cuantos("GET", "/api/files"), antes);
        e->setActiva(true);
        QTRY_COMPARE(cuantos("GET", "/api/files"), antes + 1);
    }

    // ------------------------------------------------------------ navigation and search

    void cambioDeAmbito()
    {
        auto e = pantalla();
        // Opens "Fotos", the first fixture item, and sets a search, so the scope change below has
        // a path and a filter to reset.
        e->_abrirCarpeta(e->elementos().first());
        esperarCarga(*e);
        e->buscar("  NoTaS ");
        const int antes = cuantos("GET", "/api/files");
        // An empty scope counts as the current one, so no request is sent.
        e->cambiarAmbito(QString()); // already the scope: nothing
        QCOMPARE(cuantos("GET", "/api/files"), antes);

        // Switching the scope clears the path, the rows, the filter and the search at once. The
        // body shows `cargando` before any reply arrives.
        e->cambiarAmbito("compartido");
        QVERIFY(e->camino().isEmpty());
        QVERIFY(e->elementos().isEmpty());
        QCOMPARE(e->cuerpo(), QStringLiteral("cargando"));
        QCOMPARE(e->filtro(), QString());
        QCOMPARE(e->busqueda(), QString());
        esperarCarga(*e);
        // The shared scope is requested with only `ambito`, with no folder id.
        QCOMPARE(servicio.ultimo().ruta, QByteArray("/api/files?ambito=compartido"));
    }

    void busquedaCarpetasYVolver()
    {
        auto e = pantalla();
        // The search text is trimmed and lowercased: "  NoTaS " becomes "notas", which matches
        // only "notas.txt", so one row remains.
        e->buscar("  NoTaS ");
        QCOMPARE(e->filtro(), QStringLiteral("notas"));
        QCOMPARE(e->modelo()->rowCount(), 1);
        QCOMPARE(e->lineaRaiz(), QStringLiteral("Mis archivos · 4 elemento(s)")); // unfiltered count
        // A filter that matches nothing gives the `vacio` body with the "Sin resultados" title.
        e->buscar("zzz");
        QCOMPARE(e->cuerpo(), QStringLiteral("vacio"));
        QCOMPARE(e->vacioTitulo(), QStringLiteral("Sin resultados"));

        QVERIFY(!e->atras()); // at the root the shell takes it
        e->_abrirCarpeta(e->elementos().first());
        QCOMPARE(e->filtro(), QString()); // opening clears the search
        QCOMPARE(e->titulo(), QStringLiteral("Fotos"));
        QCOMPARE(e->cuerpo(), QStringLiteral("mostrando")); // the previous items stay until the new ones arrive
        esperarCarga(*e);
        QCOMPARE(servicio.ultimo().ruta, QByteArray("/api/files?carpeta_id=1"));
        // The fixture listing is returned for every folder, so opening its first item again nests
        // "Fotos" inside "Fotos".
        e->_abrirCarpeta(e->elementos().first());
        esperarCarga(*e);
        QCOMPARE(e->migas(), (QStringList{"Fotos", "Fotos"}));

        // Going back pops exactly one level and keeps the search filter.
        e->buscar("nota");
        QVERIFY(e->atras()); // up one level, search kept
        QCOMPARE(e->camino().size(), 1);
        QCOMPARE(e->filtro(), QStringLiteral("nota"));
        esperarCarga(*e);
        // While inactive, the screen declines the back action and leaves it to the shell.
        e->setActiva(false);
        QVERIFY(!e->atras()); // not the destination on show
        e->setActiva(true);
        esperarCarga(*e);
        // `irA(0)` jumps straight to the root and empties the path, but the filter survives.
        e->irA(0);
        QVERIFY(e->camino().isEmpty());
        QCOMPARE(e->filtro(), QStringLiteral("nota"));
    }

    void raizCompartidaNoAdmiteEscrituraYTieneSuAviso()
    {
        // Every listing comes back empty here, so the empty-state texts can be compared for each
        // scope.
        extra = [](const Pedido &p) -> std::optional<Guion> {
            return p.metodo == "GET" && p.ruta.startsWith("/api/files") ? std::optional<Guion>(Responder::json(200, "[]"))
                                                                        : std::nullopt;
        };
        auto e = pantalla();
        // Your own root is writable, and its empty text invites the user to drag files in.
        QVERIFY(e->puedeEscribir());
        QCOMPARE(e->vacioTitulo(), QStringLiteral("Esta carpeta está vacía"));
        QCOMPARE(e->vacioDetalle(), QStringLiteral("Arrastre archivos aquí o use «Subir»."));
        e->cambiarAmbito("compartido");
        esperarCarga(*e);
        // The shared root is read-only and has its own empty text.
        QVERIFY(!e->puedeEscribir());
        QCOMPARE(e->vacioTitulo(), QStringLiteral("Aún no le han compartido nada"));
        QCOMPARE(e->vacioDetalle(), QStringLiteral("Lo que otras personas de su empresa compartan con usted aparecerá aquí."));
        // A folder is built by hand with id 5. Once the screen is inside it, the shared scope
        // becomes writable again.
        VexoItem carpeta;
        carpeta.id = "5";
        carpeta.nombre = "Compartida";
        carpeta.esCarpeta = true;
        e->_abrirCarpeta(carpeta);
        esperarCarga(*e);
        QVERIFY(e->puedeEscribir());
        QCOMPARE(e->vacioTitulo(), QStringLiteral("Esta carpeta está vacía"));
    }

    // ------------------------------------------------------------ uploads

    void loteConElSegundoArchivoFallido()
    {
        // Three temporary files, each holding its own name, are removed when `dir` goes out of
        // scope.
        QTemporaryDir dir;
        QStringList rutas;
        for (const char *n : {"a.txt", "b.txt", "c.txt"}) {
            QFile f(dir.filePath(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(n);
            rutas.append(f.fileName());
        }
        // Only the upload whose multipart body names "b.txt" fails, with 413 and a service
        // message.
        extra = [](const Pedido &p) -> std::optional<Guion> {
            if (p.ruta.startsWith("/api/files/upload") && p.cuerpo.contains("filename=\"b.txt\""))
                return Responder::json(413, R"({"error": "No tiene espacio suficiente en su plan."})");
            return std::nullopt;
        };
        auto e = pantalla();
        e->_abrirCarpeta(e->elementos().first());
        esperarCarga(*e);
        QStringList lineas;
        // Records each distinct progress line while a batch is running. `cambio` can fire more
        // than once for the same file, hence the `contains` check.
        connect(e.get(), &ArchivosPageState::cambio, e.get(), [&] {
            if (e->haySubida() && !lineas.contains(e->subiendo()))
                lineas.append(e->subiendo());
        });
        const int cargas = cuantos("GET", "/api/files");

        esperar(e->_subirRutas(rutas));

        // The numbering counts the failed file too, and the batch carries on to "c.txt" after the
        // failure.
        QCOMPARE(lineas, (QStringList{"Subiendo 1 de 3: a.txt", "Subiendo 2 de 3: b.txt", "Subiendo 3 de 3: c.txt"}));
        // The failure is reported with the service's message, followed by a total that counts only
        // the two files that succeeded.
        QCOMPARE(ui->avisos, (QStringList{"ERROR b.txt: No tiene espacio suficiente en su plan.", "2 archivo(s) subido(s)"}));
        QCOMPARE(cuantos("POST", "/api/files/upload"), 3);
        // The upload is sent inside "Fotos", so the multipart field `carpeta_id` carries 1.
        QVERIFY(ultimoA("/api/files/upload")->cuerpo.contains("name=\"carpeta_id\"\r\n\r\n1\r\n"));
        QVERIFY(!e->haySubida());
        // After the batch, the progress line is cleared and the listing is reloaded exactly once.
        QCOMPARE(cuantos("GET", "/api/files"), cargas + 1);
    }

    void loteSinNingunArchivoSubidoNoCuentaPeroRecarga()
    {
        QTemporaryDir dir;
        auto e = pantalla();
        const int cargas = cuantos("GET", "/api/files");
        // A dropped folder and a file that is gone: both local problems, told as such.
        esperar(e->_subirRutas({dir.path(), dir.filePath("no-existe.txt")}));
        // The notice names the dropped folder by the last component of its path.
        const QString carpeta = QFileInfo(dir.path()).fileName();
        QCOMPARE(ui->avisos, (QStringList{"ERROR " + carpeta + ": es una carpeta; suba los archivos que contiene",
                                          "ERROR no-existe.txt: no se pudo leer el archivo"}));
        QCOMPARE(cuantos("POST", "/api/files/upload"), 0);
        QCOMPARE(cuantos("GET", "/api/files"), cargas + 1);
    }

    void soltarEnLaRaizCompartidaSoloAvisa()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("x.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        auto e = pantalla();
        e->cambiarAmbito("compartido");
        esperarCarga(*e);
        // Entering a drag sets `arrastrando`, and `destino` names the drop target shown in the UI.
        e->arrastreEntra();
        QVERIFY(e->arrastrando());
        QCOMPARE(e->destino(), QStringLiteral("Compartidos conmigo"));
        // A drop on the shared root only raises a notice. The 100 ms wait confirms that no upload
        // is sent later.
        e->soltar({QUrl::fromLocalFile(f.fileName())});
        QVERIFY(!e->arrastrando());
        QCOMPARE(ui->avisos, QStringList{"ERROR Para subir aquí, entre primero a una carpeta compartida."});
        QTest::qWait(100);
        QCOMPARE(cuantos("POST", "/api/files/upload"), 0);
    }

    void soltarDuranteUnLoteNoHaceNada()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("x.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        auto e = pantalla();
        // The batch's future is kept without being awaited, so the drop below happens while
        // `haySubida()` is true.
        auto primero = e->_subirRutas({f.fileName()});
        QVERIFY(e->haySubida());
        // The drop is ignored entirely, including the local file in it; only the first batch's
        // single upload and its notice are recorded.
        e->soltar({QUrl::fromLocalFile(f.fileName()), QUrl("https://no.es/local")});
        esperar(std::move(primero));
        QCOMPARE(cuantos("POST", "/api/files/upload"), 1);
        QCOMPARE(ui->avisos, QStringList{"1 archivo(s) subido(s)"});
    }

    void subirArchivosElegidos()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("elegido.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        auto e = pantalla();
        // With nothing queued, the picker behaves as cancelled, but the request is still recorded
        // with its title.
        esperar(e->_subir()); // cancelled picker: nothing
        QCOMPARE(ui->pedidos, QStringList{"archivos|Seleccione archivos para subir"});
        QVERIFY(ui->avisos.isEmpty());
        // Two picked entries: one read from its path on disk, and one with no path that carries
        // its content directly. Both are uploaded.
        ui->archivos.enqueue({{"elegido.txt", f.fileName(), {}}, {"memoria.txt", {}, "hola"}});
        esperar(e->_subir());
        QCOMPARE(cuantos("POST", "/api/files/upload"), 2);
        QVERIFY(ultimoA("/api/files/upload")->cuerpo.contains("filename=\"memoria.txt\""));
        QCOMPARE(ui->avisos, QStringList{"2 archivo(s) subido(s)"});
    }

    void nuevaCarpeta_data()
    {
        // An invalid variant stands for a cancelled dialog; an empty `cuerpo` means no request is
        // expected.
        QTest::addColumn<QVariant>("respuesta"); // invalid: cancelled
        QTest::addColumn<QByteArray>("cuerpo");  // empty: nothing sent
        QTest::addColumn<QString>("aviso");
        QTest::newRow("cancelada") << QVariant() << QByteArray() << QString();
        QTest::newRow("solo espacios") << QVariant("   ") << QByteArray() << QString();
        // The name is trimmed and sent form-encoded together with the id of the open folder, which
        // is "Fotos" with id 1.
        QTest::newRow("Fotos") << QVariant("  Fotos ") << QByteArray("name=Fotos&carpeta_id=1") << "Carpeta «Fotos» creada";
    }
    void nuevaCarpeta()
    {
        QFETCH(QVariant, respuesta);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, aviso);
        auto e = pantalla();
        e->_abrirCarpeta(e->elementos().first());
        esperarCarga(*e);
        // Queues the dialog answer, with `std::nullopt` meaning cancelled.
        ui->textos.enqueue(respuesta.isValid() ? std::optional<QString>(respuesta.toString()) : std::nullopt);
        const int cargas = cuantos("GET", "/api/files");
        esperar(e->_nuevaCarpeta());
        // The dialog is asked for once, with a title, a button label and an empty default text.
        QCOMPARE(ui->pedidos, QStringList{"texto|Nueva carpeta|Crear|"});
        const Pedido *p = ultimoA("/api/files/folder");
        QCOMPARE(p ? p->cuerpo : QByteArray(), cuerpo);
        QCOMPARE(ui->avisos, aviso.isEmpty() ? QStringList() : QStringList{aviso});
        // The listing is reloaded only when the folder was actually created.
        QCOMPARE(cuantos("GET", "/api/files"), cargas + (aviso.isEmpty() ? 0 : 1));
    }

    // ------------------------------------------------------------ item actions

    void hojaDeOpcionesLlevaAlRenombrado()
    {
        auto e = pantalla();
        // The options sheet is answered with "renombrar", which leads into the rename dialog; that
        // dialog is then answered with a padded name.
        ui->elecciones.enqueue(QStringLiteral("renombrar"));
        ui->textos.enqueue(QStringLiteral(" informe.2024.pdf "));
        esperar(e->_opciones(porNombre(*e, "informe.final.pdf")));
        QCOMPARE(ui->eleccionesPedidas.size(), 1);
        QCOMPARE(ui->eleccionesPedidas.first().titulo, QStringLiteral("informe.final.pdf"));
        QVERIFY(ui->eleccionesPedidas.first().enHoja);
        // The rename dialog is prefilled with the current name.
        QCOMPARE(ui->pedidos, QStringList{"texto|Renombrar|Guardar|informe.final.pdf"});
        // The trimmed new name is sent form-encoded together with the item's id, which is 2.
        QCOMPARE(ultimoA("/api/files/rename")->cuerpo, QByteArray("id=2&name=informe.2024.pdf"));
        QCOMPARE(ui->avisos, QStringList{"Renombrado a «informe.2024.pdf»"});
    }

    void renombrarSinCambioNoEnviaNada_data()
    {
        QTest::addColumn<QVariant>("respuesta");
        QTest::newRow("cancelado") << QVariant();
        // A cancelled dialog, a blank answer, and a name that matches the current one after
        // trimming all send nothing and raise no notice.
        QTest::newRow("vacío") << QVariant(" ");
        QTest::newRow("mismo nombre") << QVariant("informe.final.pdf ");
    }
    void renombrarSinCambioNoEnviaNada()
    {
        QFETCH(QVariant, respuesta);
        auto e = pantalla();
        ui->textos.enqueue(respuesta.isValid() ? std::optional<QString>(respuesta.toString()) : std::nullopt);
        esperar(e->_renombrar(porNombre(*e, "informe.final.pdf")));
        QCOMPARE(cuantos("POST", "/api/files/rename"), 0);
        QVERIFY(ui->avisos.isEmpty());
    }

    void eliminar_data()
    {
        QTest::addColumn<QString>("fila");
        QTest::addColumn<bool>("confirma");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("pregunta");
        QTest::addColumn<QStringList>("avisos");
        // A folder gets its own confirmation text, which warns that it must be empty. Every
        // confirmation uses the `peligro` style.
        QTest::newRow("carpeta cancelada") << "Fotos" << false << 200
                                           << "confirmar|¿Eliminar?|¿Eliminar la carpeta «Fotos»? Debe estar vacía.|Eliminar|peligro"
                                           << QStringList();
        QTest::newRow("archivo") << "notas.txt" << true << 200
                                 << "confirmar|¿Eliminar?|¿Eliminar «notas.txt»? Esta acción no se puede deshacer.|Eliminar|peligro"
                                 << QStringList{"«notas.txt» eliminado"};
        // A 400 reply to the delete shows the service's message as an error notice.
        QTest::newRow("carpeta no vacía") << "Fotos" << true << 400
                                          << "confirmar|¿Eliminar?|¿Eliminar la carpeta «Fotos»? Debe estar vacía.|Eliminar|peligro"
                                          << QStringList{"ERROR La carpeta no está vacía."};
    }
    void eliminar()
    {
        QFETCH(QString, fila);
        QFETCH(bool, confirma);
        QFETCH(int, estado);
        QFETCH(QString, pregunta);
        QFETCH(QStringList, avisos);
        // Only the rows whose status is not 200 make the DELETE fail.
        extra = [estado](const Pedido &p) -> std::optional<Guion> {
            if (p.metodo == "DELETE" && estado != 200)
                return Responder::json(estado, R"({"error": "La carpeta no está vacía."})");
            return std::nullopt;
        };
        auto e = pantalla();
        ui->confirmaciones.enqueue(confirma);
        esperar(e->_eliminar(porNombre(*e, fila)));
        QCOMPARE(ui->pedidos, QStringList{pregunta});
        // The delete request is sent only when the user confirms.
        QCOMPARE(cuantos("DELETE", "/api/files"), confirma ? 1 : 0);
        QCOMPARE(ui->avisos, avisos);
    }

    void areaMarcaLaActualYEnviaLaElegida_data()
    {
        QTest::addColumn<QString>("fila");
        QTest::addColumn<QVariant>("eleccion");
        QTest::addColumn<QString>("marcada");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("aviso");
        // Choosing the empty key removes the area, and JSON null is sent. A folder whose dialog is
        // cancelled sends nothing.
        QTest::newRow("sin área a sin área") << "informe.final.pdf" << QVariant("") << "" << QByteArray(R"({"id":"2","tipo":"archivo","area_id":null})")
                                             << "Área quitada";
        QTest::newRow("Legal a Ventas") << "ajeno.txt" << QVariant("9") << "8" << QByteArray(R"({"id":"4","tipo":"archivo","area_id":"9"})")
                                        << "Área asignada";
        QTest::newRow("carpeta, descartado") << "Fotos" << QVariant() << "" << QByteArray() << "";
    }
    void areaMarcaLaActualYEnviaLaElegida()
    {
        QFETCH(QString, fila);
        QFETCH(QVariant, eleccion);
        QFETCH(QString, marcada);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, aviso);
        auto e = pantalla();
        const VexoItem item = porNombre(*e, fila);
        // Queues the chosen key, with `std::nullopt` meaning the dialog was dismissed.
        ui->elecciones.enqueue(eleccion.isValid() ? std::optional<QString>(eleccion.toString()) : std::nullopt);
        esperar(e->_elegirArea(item));
        const auto &pedida = ui->eleccionesPedidas.first();
        // The title depends on the item type, and the dialog is a plain list rather than a sheet.
        QCOMPARE(pedida.titulo, item.esCarpeta ? QStringLiteral("Área de la carpeta y su contenido") : QStringLiteral("Área del archivo"));
        QCOMPARE(pedida.encabezado, QStringLiteral("El área clasifica. La IA solo lee las áreas que active un administrador."));
        QVERIFY(!pedida.enHoja);
        QStringList opciones, marcas;
        for (const OpcionEleccion &o : pedida.opciones) {
            opciones.append(o.texto);
            if (o.marcada)
                marcas.append(o.clave);
        }
        // "Sin área" comes first, followed by the areas in the order the reply lists them.
        QCOMPARE(opciones, (QStringList{"Sin área", "Legal", "Ventas"}));
        // Exactly one option is marked: the item's current area, or the empty key when it has
        // none.
        QCOMPARE(marcas, QStringList{marcada});
        const Pedido *p = ultimoA("/api/files/area");
        QCOMPARE(p ? p->cuerpo : QByteArray(), cuerpo);
        QCOMPARE(ui->avisos, aviso.isEmpty() ? QStringList() : QStringList{aviso});
    }

    void areasQueNoCarganAvisan()
    {
        // When the areas cannot be loaded, no dialog is shown and an error notice is raised
        // instead.
        extra = [](const Pedido &p) -> std::optional<Guion> {
            return p.ruta.startsWith("/api/areas") ? std::optional<Guion>(Guion{0, {}, {}, true}) : std::nullopt;
        };
        auto e = pantalla();
        esperar(e->_elegirArea(porNombre(*e, "informe.final.pdf")));
        QVERIFY(ui->eleccionesPedidas.isEmpty());
        QCOMPARE(ui->avisos, QStringList{"ERROR No se pudieron cargar las áreas."});
    }

    void copiarEnlace()
    {
        auto e = pantalla();
        esperar(e->_copiarEnlace(porNombre(*e, "informe.final.pdf")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://vexo.test/archivosboxview/p2"));
        // The link is requested with the item's `preview` value, which is "p2" for the PDF.
        QCOMPARE(ultimoA("/api/files/share")->ruta, QByteArray("/api/files/share?preview=p2"));
        QCOMPARE(ui->avisos, QStringList{"Enlace copiado. Quien lo tenga puede abrirlo."});
        // Any failure, even the service's own message, gives the standard-colour text.
        extra = [](const Pedido &p) -> std::optional<Guion> {
            return p.ruta.startsWith("/api/files/share") ? std::optional<Guion>(Responder::json(404, R"({"error":"No"})"))
                                                         : std::nullopt;
        };
        esperar(e->_copiarEnlace(porNombre(*e, "informe.final.pdf")));
        // On failure the notice is the fixed text without the "ERROR" prefix; the service's own
        // message is not shown.
        QCOMPARE(ui->avisos.last(), QStringLiteral("No se pudo crear el enlace."));
    }

    void reportar()
    {
        auto e = pantalla();
        // The report sheet is answered with the "falsa" reason.
        ui->elecciones.enqueue(QStringLiteral("falsa"));
        esperar(e->_reportar(porNombre(*e, "ajeno.txt")));
        const auto &hoja = ui->eleccionesPedidas.first();
        QCOMPARE(hoja.titulo, QStringLiteral("Reportar"));
        QCOMPARE(hoja.encabezado, QStringLiteral("El equipo de vexo revisará «ajeno.txt» en un máximo de 24 horas."));
        QVERIFY(hoja.enHoja);
        QStringList etiquetas;
        for (const OpcionEleccion &o : hoja.opciones)
            etiquetas.append(o.clave + "=" + o.texto);
        // There are four reasons, in this order, each with its own key.
        QCOMPARE(etiquetas, (QStringList{"ofensiva=Es ofensivo o dañino", "falsa=Es falso o engañoso",
                                         "privada=Muestra datos que no debería", "otro=Otro motivo"}));
        // The report is sent as JSON with the item id and the chosen reason key.
        QCOMPARE(ultimoA("/api/files/reportar")->cuerpo, QByteArray(R"({"id":"4","motivo":"falsa"})"));
        QCOMPARE(ui->avisos, QStringList{"Gracias. Lo revisaremos."});
    }

    void bloquearVuelveALaRaizYRecarga()
    {
        auto e = pantalla();
        e->cambiarAmbito("compartido");
        esperarCarga(*e);
        // The fixture's first item is "Fotos", so the screen is one level deep inside the shared
        // scope when the block happens.
        e->_abrirCarpeta(e->elementos().first());
        esperarCarga(*e);
        ui->confirmaciones.enqueue(true);
        const int cargas = cuantos("GET", "/api/files");
        esperar(e->_bloquear(porNombre(*e, "ajeno.txt")));
        // Unlike delete, this confirmation's last field is empty, so it does not use the `peligro`
        // style.
        QCOMPARE(ui->pedidos.first(), QStringLiteral("confirmar|¿Bloquear a quien lo compartió?|Se quitará todo lo que le "
                                                     "compartió y no podrá enviarle nada más. Puede deshacerlo en Perfil.|Bloquear|"));
        QCOMPARE(ultimoA("/api/bloqueos")->cuerpo, QByteArray(R"({"id":"4"})"));
        // Blocking sends the item id, returns the path to the shared root and reloads once with
        // `ambito=compartido`.
        QVERIFY(e->camino().isEmpty());
        QCOMPARE(cuantos("GET", "/api/files"), cargas + 1);
        QCOMPARE(servicio.ultimo().ruta, QByteArray("/api/files?ambito=compartido"));
        QCOMPARE(ui->avisos, QStringList{"Persona bloqueada."});
    }

    void sesionExpiradaVuelveAlIngreso()
    {
        auto e = pantalla();
        extra = [](const Pedido &p) -> std::optional<Guion> {
            return p.ruta.startsWith("/api/files/rename") ? std::optional<Guion>(Responder::json(401, "{}")) : std::nullopt;
        };
        ui->textos.enqueue(QStringLiteral("otro.pdf"));
        esperar(e->_renombrar(porNombre(*e, "informe.final.pdf")));
        // A 401 on any action replaces the whole navigator stack with the login page.
        QCOMPARE(Navegador::i().pila(), QStringList{"LoginPage"});
        // The session is gone; restore it for the next tests.
        QVERIFY(esperar(Api::i().cargarSesion()) || true);
        almacen->datos.insert("token", "tok");
        almacen->datos.insert("nombre", "Ana María");
        QVERIFY(esperar(Api::i().cargarSesion()));
    }

    // ------------------------------------------------------------ view and download

    void verODescargarFueraDelPrograma_data()
    {
        QTest::addColumn<bool>("descargar");
        QTest::addColumn<QByteArray>("ubicacion");
        QTest::addColumn<bool>("acepta");
        QTest::addColumn<QStringList>("avisos");
        QTest::addColumn<int>("abiertas");
        // The download path answers with a redirect to `ubicacion`. http and https targets reach
        // the opener; file: and javascript: targets never do and raise an error notice.
        QTest::newRow("ver pdf") << false << QByteArray("https://cdn.test/v/2") << true << QStringList() << 1;
        QTest::newRow("ver con file:") << false << QByteArray("file:///etc/passwd") << true
                                       << QStringList{"ERROR No se pudo abrir el archivo."} << 0;
        // When the opener refuses, the URL still counts as handed over once, and an error notice
        // is raised.
        QTest::newRow("ver sin navegador") << false << QByteArray("https://cdn.test/v/2") << false
                                           << QStringList{"ERROR No se pudo abrir el archivo."} << 1;
        QTest::newRow("descargar") << true << QByteArray("http://cdn.test/d/2") << true << QStringList() << 1;
        QTest::newRow("descargar con file:") << true << QByteArray("file:///etc/passwd") << true
                                             << QStringList{"ERROR No se pudo abrir el navegador para descargar."} << 0;
        QTest::newRow("descargar con javascript:") << true << QByteArray("javascript:alert(1)") << true
                                                   << QStringList{"ERROR No se pudo abrir el navegador para descargar."} << 0;
        QTest::newRow("descargar sin navegador") << true << QByteArray("https://cdn.test/d/2") << false
                                                 << QStringList{"ERROR No se pudo abrir el navegador para descargar."} << 1;
    }
    void verODescargarFueraDelPrograma()
    {
        QFETCH(bool, descargar);
        QFETCH(QByteArray, ubicacion);
        QFETCH(bool, acepta);
        QFETCH(QStringList, avisos);
        QFETCH(int, abiertas);
        extra = [ubicacion](const Pedido &p) -> std::optional<Guion> {
            return p.ruta.startsWith("/api/files/download") ? std::optional<Guion>(Responder::redirigir(ubicacion))
                                                            : std::nullopt;
        };
        abridorAcepta = acepta;
        auto e = pantalla();
        const VexoItem pdf = porNombre(*e, "informe.final.pdf");
        if (descargar)
            esperar(e->_descargar(pdf));
        else
            esperar(e->_ver(pdf));
        // Viewing adds `ver=1` to the same download request that downloading uses.
        QCOMPARE(ultimoA("/api/files/download")->ruta,
                 descargar ? QByteArray("/api/files/download?id=2") : QByteArray("/api/files/download?id=2&ver=1"));
        QCOMPARE(ui->avisos, avisos);
        // `this->` is needed because the fetched local `abiertas` hides the member of the same
        // name.
        QCOMPARE(this->abiertas.size(), abiertas);
        if (abiertas)
            QCOMPARE(this->abiertas.first(), QUrl::fromEncoded(ubicacion));
    }

    void textoSeAbreEnElVisorYTerminaAlCerrarlo()
    {
        auto e = pantalla();
        QSignalSpy apilado(&Navegador::i(), &Navegador::apilado);
        prueba::Fin fin;
        // "notas.txt" opens in the in-program viewer. `seguir` starts the coroutine and marks
        // `fin` when it completes.
        auto viendo = prueba::seguir(e->_ver(porNombre(*e, "notas.txt")), &fin);
        QCOMPARE(apilado.size(), 1);
        QCOMPARE(apilado.first().at(0).toString(), QStringLiteral("VisorPage"));
        // The pushed page's arguments carry its state object under "estado".
        auto *visor = qobject_cast<VisorPageState *>(apilado.first().at(1).toMap().value("estado").value<QObject *>());
        QVERIFY(visor);
        QCOMPARE(visor->titulo(), QStringLiteral("notas.txt"));
        QTest::qWait(50);
        // The action is still pending while the viewer is open; popping the page lets it finish.
        QVERIFY(!fin.listo);
        Navegador::i().atras();
        QTRY_VERIFY(fin.listo);
        QVERIFY(ui->avisos.isEmpty());
        // The viewer's state is deleted here only after the action has ended.
        delete visor;
    }
};

// `QTEST_MAIN` gives the test a `main` with an application object, which the clipboard used by
// `copiarEnlace` requires.
QTEST_MAIN(TstPantallaArchivos)
#include "tst_pantalla_archivos.moc"
