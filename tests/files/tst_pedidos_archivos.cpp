// The file operations' requests as they reach the service, byte for byte, and
// how the download address is resolved.

#include "esperar.h"
#include "responder.h"
#include "service/api.h"

#include <QTemporaryDir>
#include <limits>
#include <QTest>
#include <qcoro/qcorotask.h>

using Guion = Responder::Guion;
using prueba::esperar;

class TstPedidosArchivos : public QObject {
    Q_OBJECT
    Responder servicio;
    // In-memory store handed to the Api on installation; the "token" entry put in it here is what
    // every checked request carries as "Bearer tok".
    std::shared_ptr<AlmacenMemoria> almacen = std::make_shared<AlmacenMemoria>();


    // Builds an item with only its id and folder flag set; every other field keeps its default, so
    // operations given such an item see no preview, area or name.
    static VexoItem itemDe(const QString &id, bool carpeta = false)
    {
        VexoItem it;
        it.id = id;
        it.esCarpeta = carpeta;
        return it;
    }

private Q_SLOTS:
    // The token goes into the store before the Api is installed and the session loaded, because
    // every request check below expects the Authorization header built from it.
    void initTestCase()
    {
        almacen->datos.insert("token", "tok");
        Api::instalar(new Api(servicio.base(), almacen));
        // Api::i() is used by every test from here on, so the whole class shares this one session
        // against `servicio`.
        QVERIFY(esperar(Api::i().cargarSesion()));
    }
    // Runs before each test function and each data row.
    void init()
    {
        // Clearing the record lets the `pedidos.size() == 1` checks count only the request of the
        // current row.
        servicio.pedidos.clear();
        // The default reply is a 200 object with ok, id and url, so any operation that reads one
        // of those fields gets a usable answer unless a test sets its own script.
        servicio.guion = [](const Responder::Pedido &) { return Responder::json(200, "{\"ok\":true,\"id\":\"9\",\"url\":\"u\"}"); };
    }

    // Each row gives one operation and the exact request line, Content-Type and body the service
    // must receive. Arguments left out or given as nullopt are dropped from the query or body, not
    // sent empty.
    void pedidoExacto_data()
    {
        QTest::addColumn<QString>("operacion");
        QTest::addColumn<QByteArray>("linea");
        QTest::addColumn<QByteArray>("tipo");   // Content-Type, empty: none sent
        QTest::addColumn<QByteArray>("cuerpo");
        // Form bodies encode a space as "+" and other reserved or non-ASCII bytes as percent
        // escapes of their UTF-8 bytes.
        const QByteArray form = "application/x-www-form-urlencoded; charset=utf-8";
        const QByteArray json = "application/json";
        // A root listing in the caller's own scope has no query parameters, so the line ends at
        // the path with no "?".
        QTest::newRow("listar propio en la raíz, sin ?") << "listar-raiz" << QByteArray("GET /api/files HTTP/1.1") << QByteArray() << QByteArray();
        QTest::newRow("listar nas en carpeta") << "listar-nas" << QByteArray("GET /api/files?ambito=nas&carpeta_id=12 HTTP/1.1")
                                               << QByteArray() << QByteArray();
        // Query values use "%20" for a space, unlike form bodies: "a b&c=ñ" becomes
        // a%20b%26c%3D%C3%B1, so the "&" and "=" cannot split the parameter.
        QTest::newRow("listar carpeta con caracteres") << "listar-raro"
                                                       << QByteArray("GET /api/files?carpeta_id=a%20b%26c%3D%C3%B1 HTTP/1.1")
                                                       << QByteArray() << QByteArray();
        // The form fields come in the order ambito, name, carpeta_id. "Mis fotos ñ&" becomes
        // Mis+fotos+%C3%B1%26.
        QTest::newRow("crear carpeta") << "crear" << QByteArray("POST /api/files/folder HTTP/1.1") << form
                                       << QByteArray("ambito=nas&name=Mis+fotos+%C3%B1%26&carpeta_id=3");
        // No folder and the default scope leave only the name field.
        QTest::newRow("crear carpeta en la raíz propia") << "crear-raiz" << QByteArray("POST /api/files/folder HTTP/1.1") << form
                                                        << QByteArray("name=Fotos");
        QTest::newRow("renombrar") << "renombrar" << QByteArray("POST /api/files/rename HTTP/1.1") << form
                                   << QByteArray("id=5&name=nuevo+nombre.txt");
        // DELETE still carries a form body with the scope and the id.
        QTest::newRow("eliminar") << "eliminar" << QByteArray("DELETE /api/files HTTP/1.1") << form
                                  << QByteArray("ambito=compartido&id=5");
        // Asking for a view adds ver=1 after the id; without it the parameter is absent, as in the
        // next row.
        QTest::newRow("dirección para ver") << "descarga-ver" << QByteArray("GET /api/files/download?ambito=nas&id=9&ver=1 HTTP/1.1")
                                            << QByteArray() << QByteArray();
        QTest::newRow("dirección de descarga") << "descarga" << QByteArray("GET /api/files/download?id=9 HTTP/1.1") << QByteArray()
                                               << QByteArray();
        // An item without a preview still sends the preview key, with an empty value.
        QTest::newRow("compartir sin preview") << "compartir" << QByteArray("GET /api/files/share?preview= HTTP/1.1") << QByteArray()
                                               << QByteArray();
        // JSON bodies spell a missing area as an explicit null. A folder maps to tipo "carpeta"
        // and a file to "archivo", and the default scope drops the ambito key, as the next row
        // shows.
        QTest::newRow("área nula de carpeta") << "area-nula" << QByteArray("POST /api/files/area HTTP/1.1") << json
                                              << QByteArray(R"({"ambito":"nas","id":"5","tipo":"carpeta","area_id":null})");
        QTest::newRow("área de archivo") << "area" << QByteArray("POST /api/files/area HTTP/1.1") << json
                                         << QByteArray(R"({"id":"6","tipo":"archivo","area_id":"2"})");
        QTest::newRow("reportar") << "reportar" << QByteArray("POST /api/files/reportar HTTP/1.1") << json
                                  << QByteArray(R"({"id":"5","motivo":"otro"})");
        // Blocking posts the id in a JSON body to /api/bloqueos.
        QTest::newRow("bloquear") << "bloquear" << QByteArray("POST /api/bloqueos HTTP/1.1") << json << QByteArray(R"({"id":"5"})");
        // Unblocking puts the id in the path and sends neither a body nor a Content-Type.
        QTest::newRow("desbloquear") << "desbloquear" << QByteArray("DELETE /api/bloqueos/5 HTTP/1.1") << QByteArray() << QByteArray();
    }
    // Checks one row: it sets the script the operation needs, calls it once, and compares the
    // single recorded request field by field.
    void pedidoExacto()
    {
        QFETCH(QString, operacion);
        QFETCH(QByteArray, linea);
        QFETCH(QByteArray, tipo);
        QFETCH(QByteArray, cuerpo);
        Api &api = Api::i();
        // Listings need a JSON array, not the object set by init.
        if (operacion == "listar-raiz" || operacion == "listar-nas" || operacion == "listar-raro")
            servicio.guion = [](const Responder::Pedido &) { return Responder::json(200, "[]"); };
        // Both download rows need a redirect reply for urlDescarga to succeed.
        if (operacion.startsWith("descarga"))
            servicio.guion = [](const Responder::Pedido &) { return Responder::redirigir("https://cdn.test/x"); };

        // The results are thrown away. Only the request recorded by the service is checked here.
        if (operacion == "listar-raiz") esperar(api.listar(std::nullopt));
        else if (operacion == "listar-nas") esperar(api.listar(QString("12"), "nas"));
        else if (operacion == "listar-raro") esperar(api.listar(QString("a b&c=ñ")));
        else if (operacion == "crear") esperar(api.crearCarpeta(QString("3"), "Mis fotos ñ&", "nas"));
        else if (operacion == "crear-raiz") esperar(api.crearCarpeta(std::nullopt, "Fotos"));
        else if (operacion == "renombrar") esperar(api.renombrar("5", "nuevo nombre.txt"));
        else if (operacion == "eliminar") esperar(api.eliminar("5", "compartido"));
        else if (operacion == "descarga-ver") esperar(api.urlDescarga("9", "nas", true));
        else if (operacion == "descarga") esperar(api.urlDescarga("9"));
        else if (operacion == "compartir") esperar(api.enlaceCompartir(itemDe("5")));
        else if (operacion == "area-nula") esperar(api.asignarArea(itemDe("5", true), std::nullopt, "nas"));
        else if (operacion == "area") esperar(api.asignarArea(itemDe("6"), QString("2")));
        else if (operacion == "reportar") esperar(api.reportarArchivo("5", "otro"));
        else if (operacion == "bloquear") esperar(api.bloquear("5"));
        else if (operacion == "desbloquear") esperar(api.desbloquear("5"));

        // Exactly one request per operation: no preflight, no retry, no redirect followed.
        QCOMPARE(servicio.pedidos.size(), 1);
        const Responder::Pedido &p = servicio.ultimo();
        QCOMPARE(p.linea, linea);
        // Every operation, with or without a body, must carry the session token and ask for JSON.
        QCOMPARE(p.cabecera("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(p.cabecera("Accept"), QByteArray("application/json"));
        // For rows with an empty type, an absent header also compares equal to the empty value.
        QCOMPARE(p.cabecera("Content-Type"), tipo);
        QCOMPARE(p.cuerpo, cuerpo);
        // For bodiless requests this makes the header absent, not just empty.
        if (cuerpo.isEmpty())
            QVERIFY(!p.tiene("Content-Type"));
    }

    // Uploads a file read from disk and checks the whole multipart body byte for byte, with the
    // field order, the escaped file name and the closing boundary.
    void subidaMultipartConElArchivoDesdeDisco()
    {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("datos.bin");
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The explicit length of 15 keeps the embedded NUL. The CR LF and the "--" inside the data
        // must also reach the body unchanged, without being taken for a part boundary.
        const QByteArray contenido("uno\r\n--dos\0tres", 15);
        f.write(contenido);
        f.close();
        // The service answers the id as a JSON number; subirRuta must hand it back as the string
        // "41".
        servicio.guion = [](const Responder::Pedido &) { return Responder::json(200, R"({"id": 41})"); };

        QCOMPARE(esperar(Api::i().subirRuta(QString("7"), ruta, "informe \"final\".txt", "nas")), QStringLiteral("41"));

        const Responder::Pedido &p = servicio.ultimo();
        QCOMPARE(p.linea, QByteArray("POST /api/files/upload HTTP/1.1"));
        QCOMPARE(p.cabecera("Authorization"), QByteArray("Bearer tok"));
        const QByteArray tipo = p.cabecera("Content-Type");
        QVERIFY2(tipo.startsWith("multipart/form-data; boundary="), tipo);
        // The boundary is read from the header itself, since the test does not know it: everything
        // after "boundary=", which is 9 characters.
        QByteArray limite = tipo.mid(tipo.indexOf("boundary=") + 9);
        // Quotes are removed in case the header quotes the boundary value.
        limite.replace("\"", "");
        // Parts in order ambito, carpeta_id, file. The double quotes in the file name are escaped
        // as %22, and the body ends with the boundary followed by "--" and CR LF.
        const QByteArray esperado = "--" + limite + "\r\n"
            "Content-Disposition: form-data; name=\"ambito\"\r\n\r\nnas\r\n"
            "--" + limite + "\r\n"
            "Content-Disposition: form-data; name=\"carpeta_id\"\r\n\r\n7\r\n"
            "--" + limite + "\r\n"
            "Content-Disposition: form-data; name=\"file\"; filename=\"informe %22final%22.txt\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" + contenido + "\r\n"
            "--" + limite + "--\r\n";
        QCOMPARE(p.cuerpo, esperado);
        // The declared length must match the built body exactly.
        QCOMPARE(p.cabecera("Content-Length").toLongLong(), esperado.size());
    }

    // The file name as browsers write it in a multipart part; a "%" is escaped
    // only where the service would otherwise read it as one of those escapes.
    void nombreDelArchivoComoLoEscribeUnNavegador_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QByteArray>("enviado");
        // A double quote would end the quoted filename, so it is sent as %22.
        QTest::newRow("comillas") << "a \"b\".txt" << QByteArray("a %22b%22.txt");
        // CR and LF would break the part header, so they are sent as %0D and %0A.
        QTest::newRow("CR y LF") << "a\rb\nc" << QByteArray("a%0Db%0Ac");
        // A backslash is sent as it is.
        QTest::newRow("barra invertida") << "barra\\invertida.txt" << QByteArray("barra\\invertida.txt");
        // A "%" that is not followed by an escape the service would read ("% " or "%2.") is left
        // alone.
        QTest::newRow("porcentaje suelto") << "100% real %2.txt" << QByteArray("100% real %2.txt");
        // Each "%" that begins %22, %0a, %25 or %0D, in either letter case, becomes %25, so the
        // service reads the name back literally.
        QTest::newRow("parece un escape") << "%22 %0a %25 %0D" << QByteArray("%2522 %250a %2525 %250D");
        // Non-ASCII text goes out as raw UTF-8, and leading and trailing spaces are kept.
        QTest::newRow("espacios y emoji") << " 😀 ñ.txt " << QString(" 😀 ñ.txt ").toUtf8();
    }
    // Uploads an in-memory file under each name and looks only for its filename line in the
    // recorded body.
    void nombreDelArchivoComoLoEscribeUnNavegador()
    {
        QFETCH(QString, nombre);
        QFETCH(QByteArray, enviado);
        // The contents "x" are unimportant here. Only the part header is checked.
        const ArchivoElegido archivo{nombre, {}, "x"};
        esperar(Api::i().subir(std::nullopt, archivo));
        const QByteArray cuerpo = servicio.ultimo().cuerpo;
        // The search string includes the closing quote and CR LF, so a name that is longer or cut
        // short also fails the check.
        const QByteArray cabecera = "name=\"file\"; filename=\"" + enviado + "\"\r\n";
        QVERIFY2(cuerpo.contains(cabecera), cuerpo.constData());
    }

    // An upload to the own root sends only the file part; a missing folder or scope adds no empty
    // field parts.
    void subidaDeUnArchivoEnMemoriaSinCampos()
    {
        const ArchivoElegido nota{"nota.txt", {}, "hola"};
        esperar(Api::i().subir(std::nullopt, nota));
        const Responder::Pedido &p = servicio.ultimo();
        QVERIFY(p.cuerpo.contains("Content-Disposition: form-data; name=\"file\"; filename=\"nota.txt\"\r\n"
                                  "Content-Type: application/octet-stream\r\n\r\nhola\r\n"));
        // No empty ambito or carpeta_id parts stand in for the missing values.
        QVERIFY(!p.cuerpo.contains("name=\"ambito\""));
        QVERIFY(!p.cuerpo.contains("name=\"carpeta_id\""));
    }

    // A listing read on a worker thread (a big folder) hands back the same
    // items in the same order, and fails the same way, as one read inline.
    void listadoEnHiloComoEnLinea_data()
    {
        // Both readings receive the same body per row; the test only asserts that they agree.
        QTest::addColumn<QByteArray>("cuerpo");
        // The items are not in name order and mix folders, files and a missing type, so any
        // re-sorting or different type default on one path would show.
        QTest::newRow("desordenado") << QByteArray(R"([{"id":"1","name":"b.txt","type":"file","size":5},)"
                                                   R"({"id":"2","name":"Zeta","type":"folder"},{"id":"3","name":"A.txt"}])");
        QTest::newRow("leído por la vía general") << QByteArray(R"([{"id":"4","name":"n\u00e9"},{"id":"5","name":"a"}])");
        // A non-object element inside the array must fail, or be read, exactly as inline.
        QTest::newRow("elemento que no es objeto") << QByteArray("[{\"id\":\"1\"},2]");
        // Truncated JSON must raise the same FalloRespuesta detail on both paths.
        QTest::newRow("no es JSON") << QByteArray("[{");
    }
    // Reads the same listing twice, once forced inline and once forced onto the worker thread, and
    // compares the two flattened results.
    void listadoEnHiloComoEnLinea()
    {
        QFETCH(QByteArray, cuerpo);
        // The row's body is captured by value, so the script keeps it after the fetch.
        servicio.guion = [cuerpo](const Responder::Pedido &) { return Responder::json(200, cuerpo); };
        // The threshold is global to the shared Api and is restored below, so later tests see it
        // unchanged.
        const qsizetype antes = Api::i().listadoEnHiloDesde;
        // Flattens each item into id:name:folder:size, or turns a FalloRespuesta into its detail.
        // A failure is then compared like any other result.
        const auto listar = [](qsizetype desde) {
            Api::i().listadoEnHiloDesde = desde;
            QStringList r;
            try {
                for (const VexoItem &it : esperar(Api::i().listar(std::nullopt)))
                    r.append(it.id + ':' + it.nombre + ':' + QString::number(it.esCarpeta) + ':' + QString::number(it.tamano));
            } catch (const FalloRespuesta &e) {
                r.append(QStringLiteral("FalloRespuesta: ") + e.detalle);
            }
            return r;
        };
        // With the largest qsizetype as threshold no listing goes to the thread. With 0, every one
        // does.
        const QStringList enLinea = listar(std::numeric_limits<qsizetype>::max());
        const QStringList enHilo = listar(0);
        Api::i().listadoEnHiloDesde = antes;
        // An empty inline result would make the comparison prove nothing; every row yields items
        // or a failure line.
        QVERIFY(!enLinea.isEmpty());
        QCOMPARE(enHilo, enLinea);
    }

    // Uploading a directory path must fail on the client with FalloArchivo "es una carpeta" and
    // record no request at all.
    void subirUnaCarpetaFallaSinLlegarAlServicio()
    {
        QTemporaryDir dir;
        bool fallo = false;
        try {
            esperar(Api::i().subirRuta(std::nullopt, dir.path(), "dir"));
        } catch (const FalloArchivo &e) {
            // Only this exact detail counts. Another FalloArchivo leaves `fallo` false.
            fallo = e.detalle == QLatin1String("es una carpeta");
        }
        QVERIFY(fallo);
        QVERIFY(servicio.pedidos.isEmpty());
    }

    // The download address is read from the redirect reply without following it.
    void direccionDeDescarga_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("ubicacion");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("resultado"); // the address, or "!" + the ApiError message
        // An absolute Location comes back unchanged. Comparing it FullyEncoded keeps the %2B from
        // being decoded to "+".
        QTest::newRow("302 con location") << 302 << QByteArray("https://cdn.test/d/9?firma=a%2Bb") << QByteArray()
                                          << "https://cdn.test/d/9?firma=a%2Bb";
        // A relative Location is resolved against the service base address.
        QTest::newRow("302 relativo") << 302 << QByteArray("/descargas/9?exp=1") << QByteArray()
                                      << servicio.base() + "/descargas/9?exp=1";
        // A 200 reply is not a redirect: the fixed message is raised even though the body is valid
        // JSON.
        QTest::newRow("200") << 200 << QByteArray() << QByteArray("{}") << "!No se pudo obtener el enlace de descarga.";
        // A 302 without a Location also gives the fixed message.
        QTest::newRow("302 sin location") << 302 << QByteArray() << QByteArray() << "!No se pudo obtener el enlace de descarga.";
        // A real error status takes its message from the body's "error" field.
        QTest::newRow("404 con mensaje") << 404 << QByteArray() << QByteArray(R"({"error":"El elemento no existe."})")
                                         << "!El elemento no existe.";
    }
    // Builds the reply from the row's status and body, and adds a Location header only when the
    // row gives one.
    void direccionDeDescarga()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, ubicacion);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, resultado);
        // The lambda captures the fetched row values by reference; it runs only during the
        // urlDescarga call made below.
        servicio.guion = [&](const Responder::Pedido &) {
            Guion g = Responder::json(estado, cuerpo);
            if (!ubicacion.isEmpty())
                g.cabeceras.append({"Location", ubicacion});
            return g;
        };
        QString real;
        try {
            real = esperar(Api::i().urlDescarga("9")).toString(QUrl::FullyEncoded);
        } catch (const ApiError &e) {
            real = "!" + e.mensaje;
            // The fixed message is raised with status 0, not the HTTP status. Errors read from the
            // service keep their status, here 404.
            if (resultado == "!No se pudo obtener el enlace de descarga.")
                QCOMPARE(e.estado, 0);
            else
                QCOMPARE(e.estado, estado);
        }
        QCOMPARE(real, resultado);
        QCOMPARE(servicio.pedidos.size(), 1); // the redirect is not followed
    }
};

// Runs without a GUI application, since these tests only build and inspect requests.
QTEST_GUILESS_MAIN(TstPedidosArchivos)
#include "tst_pedidos_archivos.moc"
