// The viewer's fetch and what its body shows: text with replacement characters,
// images, undecodable images, failures with retry.

#include "esperar.h"
#include "files/visor_page.h"
#include "responder.h"
#include "service/api.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using prueba::esperar;
using Pedido = Responder::Pedido;
using Guion = Responder::Guion;

// Runs VisorPageState against a scripted Responder. Each download-link request is redirected to a
// content address, and that address answers from contenidos in turn, then from despues. The tests
// then check the viewer's fase, mensaje and the requests the service recorded.
class TstVisor : public QObject {
    Q_OBJECT
    Responder servicio;
    QList<Guion> contenidos; // answers for the content address, in turn
    Guion despues{404, {}, {}}; // then this one, for every further request
    QByteArray ubicacion;    // where the service sends the viewer; empty: its own /contenido

    // Builds a real 3×2 PNG in memory, so the "imagen" row can compare the decoded size with these
    // dimensions.
    static QByteArray png()
    {
        QImage img(3, 2, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        return bytes;
    }
    // The id is fixed at "9". This matches the /contenido/9 redirect target and the id=9 expected
    // in the download path.
    static VexoItem item(const QString &nombre, const QString &vista)
    {
        VexoItem it;
        it.id = "9";
        it.nombre = nombre;
        it.vista = vista;
        return it;
    }
    // Counts the recorded requests whose path begins with ruta; each bool from startsWith adds 0
    // or 1.
    int pedidosA(const QByteArray &ruta) const
    {
        int n = 0;
        for (const Pedido &p : servicio.pedidos)
            n += p.ruta.startsWith(ruta);
        return n;
    }

private Q_SLOTS:
    // Installs an Api with a stored token and loads its session before the script is set.
    // direccionQueNoLlegaSeMuestraConSuMensaje calls this again to restore the script, which also
    // installs a fresh Api.
    void initTestCase()
    {
        auto almacen = std::make_shared<AlmacenMemoria>();
        almacen->datos.insert("token", "tok");
        Api::instalar(new Api(servicio.base(), almacen));
        QVERIFY(esperar(Api::i().cargarSesion()));
        // Download requests redirect to ubicacion, or to the service's own /contenido/9 when it is
        // empty. Content requests take the next queued answer, and once the queue is empty they
        // get despues. Anything else gets a 404.
        servicio.guion = [this](const Pedido &p) -> Guion {
            if (p.ruta.startsWith("/api/files/download"))
                return Responder::redirigir(ubicacion.isEmpty() ? (servicio.base() + "/contenido/9").toUtf8() : ubicacion);
            if (p.ruta.startsWith("/contenido/"))
                return contenidos.isEmpty() ? despues : contenidos.takeFirst();
            return Responder::json(404, "{}");
        };
    }
    // Resets the shared script state so that answers queued by one test or data row never reach
    // the next.
    void init()
    {
        servicio.pedidos.clear();
        contenidos.clear();
        despues = Guion{404, {}, {}};
        ubicacion.clear();
    }

    // estado -1 and -2 are not HTTP codes: loQueMuestra reads them as a dropped connection and as
    // a body cut partway through. ubicacion, when not empty, replaces the redirect target.
    void loQueMuestra_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("vista");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QByteArray>("ubicacion");
        QTest::addColumn<QString>("fase");
        QTest::addColumn<QString>("mensaje");
        // The invalid byte \xff and the lone trailing \xc3 each become one U+FFFD in the expected
        // text.
        QTest::newRow("UTF-8 inválido") << "a.txt" << "texto" << 200 << QByteArray("hola \xff mundo \xc3") << QByteArray()
                                        << "texto" << "";
        QTest::newRow("imagen") << "a.png" << "imagen" << 200 << png() << QByteArray() << "imagen" << "";
        QTest::newRow("imagen ilegible") << "a.png" << "imagen" << 200 << QByteArray("no soy una imagen") << QByteArray()
                                         << "ilegible" << "Este archivo no se puede ver aquí. Descárguelo para abrirlo.";
        QTest::newRow("403") << "a.txt" << "texto" << 403 << QByteArray("prohibido") << QByteArray() << "fallo"
                             << "No fue posible cargar el archivo.";
        QTest::newRow("sin conexión") << "a.txt" << "texto" << -1 << QByteArray() << QByteArray() << "fallo"
                                      << "No fue posible cargar el archivo. Revise su conexión.";
        QTest::newRow("cuerpo cortado") << "a.txt" << "texto" << -2 << QByteArray() << QByteArray() << "fallo"
                                        << "No fue posible cargar el archivo. Revise su conexión.";
        // A redirect to a file: address must end in the generic failure, with none of the local
        // file shown.
        QTest::newRow("dirección file:") << "a.txt" << "texto" << 200 << QByteArray("secreto") << QByteArray("file:///etc/hostname")
                                         << "fallo" << "No fue posible cargar el archivo.";
    }
    void loQueMuestra()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, vista);
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QByteArray, ubicacion);
        QFETCH(QString, fase);
        QFETCH(QString, mensaje);
        // this-> is required because the fetched local of the same name hides the member.
        this->ubicacion = ubicacion;
        // A cut connection stays cut: the network layer retries once on its own.
        if (estado == -1)
            despues = Guion{0, {}, {}, true};
        else if (estado == -2) // the connection breaks halfway through the file
            contenidos.append(Guion{200, "primera mitad|segunda mitad", {}, false, 14});
        else
            contenidos.append(Guion{estado, cuerpo, {}});
        VisorPageState visor(item(nombre, vista), "nas", nullptr);
        // The result of esperar is ignored; success or failure is judged from fase and mensaje.
        esperar(visor._mostrar());
        QCOMPARE(visor.fase(), fase);
        QCOMPARE(visor.mensaje(), mensaje);
        // The first request is the download-link request, carrying ambito, id and ver=1.
        QCOMPARE(servicio.pedidos.first().ruta, QByteArray("/api/files/download?ambito=nas&id=9&ver=1"));
        // Checked only when a content request happened. The last request is then the content
        // request, which must not carry an Authorization header.
        if (pedidosA("/contenido/"))
            QVERIFY2(!servicio.pedidos.last().tiene("Authorization"), "the content is fetched without the service's headers");
        if (fase == "texto")
            QCOMPARE(visor.texto(), QString("hola \uFFFD mundo \uFFFD"));
        if (fase == "imagen")
            QCOMPARE(visor.imagen().size(), QSize(3, 2));
    }

    // traer used as a retry: the first content answer, 403, gives fallo. The second traer asks for
    // a new download link rather than reusing the old address, so each path is requested twice.
    void reintentarPideOtraDireccion()
    {
        contenidos = {Guion{403, "no", {}}, Guion{200, "por fin", {}}};
        VisorPageState visor(item("a.txt", "texto"), {}, nullptr);
        visor.traer();
        // QTRY_COMPARE runs the event loop until the asynchronous fetch settles or the timeout
        // expires.
        QTRY_COMPARE(visor.fase(), QStringLiteral("fallo"));
        visor.traer();
        QCOMPARE(visor.fase(), QStringLiteral("cargando")); // busy again at once
        QTRY_COMPARE(visor.fase(), QStringLiteral("texto"));
        QCOMPARE(visor.texto(), QStringLiteral("por fin"));
        QCOMPARE(pedidosA("/api/files/download"), 2);
        QCOMPARE(pedidosA("/contenido/"), 2);
    }

    void direccionQueNoLlegaSeMuestraConSuMensaje()
    {
        // The download endpoint answers 200 with an empty JSON object, so no redirect and no link
        // reach the viewer.
        servicio.guion = [](const Pedido &) { return Responder::json(200, "{}"); };
        VisorPageState visor(item("a.txt", "texto"), {}, nullptr);
        esperar(visor._mostrar());
        QCOMPARE(visor.fase(), QStringLiteral("fallo"));
        QCOMPARE(visor.mensaje(), QStringLiteral("No se pudo obtener el enlace de descarga."));
        // This test replaced servicio.guion, and init does not reset it, so the standard script is
        // put back here.
        initTestCase(); // back to the usual script
    }

    // The download callback must work in every phase, both while loading and after an unreadable
    // image.
    void descargarSiempreDisponible()
    {
        contenidos.append(Guion{200, "nada", {}});
        int descargas = 0;
        // The body "nada" is not an image, so an "imagen" view ends in ilegible.
        VisorPageState visor(item("a.png", "imagen"), {}, [&] { ++descargas; });
        visor.descargar(); // while loading
        esperar(visor._mostrar());
        QCOMPARE(visor.fase(), QStringLiteral("ilegible"));
        visor.descargar();
        QCOMPARE(descargas, 2);
    }
};

QTEST_MAIN(TstVisor)
#include "tst_visor.moc"
