// The files screen and the dialogs as QML draws them, offscreen: the page built
// on its state against a scripted service, the text prompt's selection, the
// snack-bar messages one after another.

#include "accesible.h"
#include "esperar.h"
#include "files/miniatura_redondeada.h"
#include "platform/interaccion_qml.h"
#include "responder.h"
#include "sesion_ana.h"
#include "service/api.h"
#include "shell/registro.h"

#include <QBuffer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QStyleHints>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using prueba::esperar;
using Pedido = Responder::Pedido;

namespace {
// Three items in service order: the folder "Fotos" first, so tests treat tarjeta_0 as that folder.
// Next comes a 1536-byte file (1.5 KB) with a name that looks like HTML and a UTC date, then a
// small file.
const QByteArray kListado = R"([
  {"id": "1", "name": "Fotos", "type": "folder"},
  {"id": "2", "name": "<b>negrita</b>.txt", "type": "file", "size": 1536, "updated_at": "2024-03-05T12:00:00Z"},
  {"id": "3", "name": "notas.txt", "type": "file", "size": 10}
])";
}

// Holds at most one window, in `vista`. cleanup destroys it after each test and restores the
// startup script, so each test starts from the same service answers.
class TstQmlArchivos : public QObject {
    Q_OBJECT
    Responder servicio;
    // Replaced by each call to mostrar, which destroys the previous window.
    std::unique_ptr<QQuickView> vista;

    // By object name, through QObject children and visual children alike (the
    // rows and cards a view builds have no QObject parent).
    static QObject *buscarEn(QObject *raiz, const QString &nombre)
    {
        // A null root, as from a failed lookup, just gives null, so nested lookups can be chained.
        if (!raiz)
            return nullptr;
        if (raiz->objectName() == nombre)
            return raiz;
        // Depth-first, so the first match in QObject order wins over a match among visual
        // children.
        for (QObject *hijo : raiz->children()) {
            if (QObject *o = buscarEn(hijo, nombre))
                return o;
        }
        // Items a view builds are reachable only as visual children, so these are searched too.
        if (auto *item = qobject_cast<QQuickItem *>(raiz)) {
            for (QQuickItem *hijo : item->childItems()) {
                // Visual children that are also QObject children were already searched by the loop
                // above and are skipped.
                if (hijo->parent() != raiz) {
                    if (QObject *o = buscarEn(hijo, nombre))
                        return o;
                }
            }
        }
        return nullptr;
    }
    // Searches the current window's root object; mostrar must have been called first.
    QObject *buscar(const QString &nombre) const { return buscarEn(vista->rootObject(), nombre); }
    // Collects every valid "text" property in the subtree, in the same order buscarEn visits
    // objects. Objects without that property add nothing.
    static QStringList textos(QObject *raiz)
    {
        QStringList t;
        if (!raiz)
            return t;
        if (raiz->property("text").isValid())
            t.append(raiz->property("text").toString());
        for (QObject *hijo : raiz->children())
            t += textos(hijo);
        if (auto *item = qobject_cast<QQuickItem *>(raiz)) {
            for (QQuickItem *hijo : item->childItems()) {
                // Same rule as buscarEn: each object is visited once.
                if (hijo->parent() != raiz)
                    t += textos(hijo);
            }
        }
        return t;
    }
    // Builds a new window at the given size with the Vexo types registered, loads the QML, and
    // waits until the window is on screen.
    void mostrar(const QUrl &fuente, QSize tamano)
    {
        vista = std::make_unique<QQuickView>();
        // Registration must come before setSource, or the Vexo import in the loaded file does not
        // resolve.
        registrarVexo(vista->engine());
        vista->setResizeMode(QQuickView::SizeRootObjectToView);
        vista->resize(tamano);
        vista->setSource(fuente);
        // If loading fails, the first QML error becomes the failure message.
        QVERIFY2(vista->status() == QQuickView::Ready, qPrintable(vista->errors().value(0).toString()));
        vista->show();
        // Tests that grab pixels or send mouse events need the window exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(vista.get()));
    }

    // The script set by initTestCase, saved so cleanup can restore it after tests that replace it.
    std::function<Responder::Guion(const Pedido &)> guionInicial;

    // The tooltip shown while the pointer rests on an item (the window's one
    // shared tooltip), or "" when none shows.
    QString ayudaEnPantalla() const
    {
        // The window's one shared tooltip shows in its overlay.
        for (QQuickItem *capa : vista->contentItem()->childItems()) {
            // The overlay layer is found by class name among the content item's children.
            if (!QByteArray(capa->metaObject()->className()).contains("Overlay"))
                continue;
            for (QQuickItem *emergente : capa->childItems()) {
                // The first visible popup that has any text is taken as the tooltip, and its first
                // text is returned.
                if (emergente->isVisible() && !textos(emergente).isEmpty())
                    return textos(emergente).first();
            }
        }
        return {};
    }
    // Rests the pointer 20 units in from the item's left edge at half its height and polls for up
    // to 3 s for the tooltip. Then it moves the pointer away so the tooltip hides before the next
    // call.
    QString ayudaAlPasar(QObject *o)
    {
        auto *item = qobject_cast<QQuickItem *>(o);
        // A missing item returns a visible marker instead of "", so a comparison with a name fails
        // with a readable value.
        if (!item)
            return QStringLiteral("(no está)");
        QTest::mouseMove(vista.get(), item->mapToScene(QPointF(20, item->height() / 2)).toPoint());
        QElapsedTimer reloj;
        reloj.start();
        while (ayudaEnPantalla().isEmpty() && reloj.elapsed() < 3000)
            QTest::qWait(50);
        const QString texto = ayudaEnPantalla();
        // Moving to the corner ends the hover, so a later call does not read a tooltip left over
        // from this one.
        QTest::mouseMove(vista.get(), QPoint(1, 1));
        QTest::qWait(50);
        return texto;
    }
    // Where an item ends on the window, in scene units.
    static qreal derecha(QObject *o)
    {
        auto *item = qobject_cast<QQuickItem *>(o);
        // A missing item gives 1e9, so any "fits within" check on it fails.
        return item ? item->mapToScene(QPointF(item->width(), 0)).x() : 1e9;
    }

    // Only the dialogs overlay, in a window of its own.
    void mostrarDialogos(const QTemporaryDir &dir)
    {
        // The QML file lives in the caller's temporary directory, which must outlive the window,
        // as it does in both callers.
        QFile qml(dir.filePath("Prueba.qml"));
        QVERIFY(qml.open(QIODevice::WriteOnly));
        // Only the Dialogos overlay, filling a plain Item, so the dialog tests run without the
        // files page.
        qml.write("import QtQuick\nimport Vexo\nItem { Dialogos { anchors.fill: parent } }\n");
        qml.close();
        mostrar(QUrl::fromLocalFile(qml.fileName()), QSize(800, 600));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // As with a screen reader running: controls take their names as they are built.
        QAccessible::setActive(true);
        // Ana's session is installed once for the whole class, against the scripted service.
        QVERIFY(instalarSesionDeAna(servicio.base()));
        // Any /api/user path answers with a user whose company is "Acme", which the header tests
        // rely on. Every other path gets kListado.
        servicio.guion = [](const Pedido &p) {
            if (p.ruta.startsWith("/api/user"))
                return Responder::json(200, R"({"id": 1, "empresa": {"nombre": "Acme"}})");
            return Responder::json(200, kListado);
        };
        // Kept so cleanup can undo the scripts that single tests install.
        guionInicial = servicio.guion;
    }
    // Runs after each test function: it closes the window and puts the startup script back.
    void cleanup()
    {
        vista.reset();
        servicio.guion = guionInicial;
    }
    // Every page test sets "activa" on the root before waiting for content, then uses QTRY,
    // because the greeting and the listing arrive from the service asynchronously.
    void paginaSaludaYMuestraLosElementos()
    {
        mostrar(QUrl("qrc:/Vexo/ArchivosPage.qml"), QSize(1000, 700));
        vista->rootObject()->setProperty("activa", true);
        QObject *titulo = buscar("titulo");
        QVERIFY(titulo);
        QTRY_COMPARE(titulo->property("text").toString(), QStringLiteral("Hola, Ana"));
        QCOMPARE(buscar("letraAvatar")->property("text").toString(), QStringLiteral("A"));
        // 3 is the number of items in kListado.
        QTRY_COMPARE(buscar("lineaRaiz")->property("text").toString(), QStringLiteral("Mis archivos · 3 elemento(s)"));
        QTRY_VERIFY(buscar("pestanas")->property("visible").toBool());

        // A grid of 5 columns for a 1000-unit window; names are plain text.
        QTRY_VERIFY(buscar("tarjeta_1"));
        auto *cuerpo = qobject_cast<QQuickItem *>(buscar("cuerpo"));
        // 1000 units gives 5 columns, the same count columnasCuadricula returns for that width.
        QCOMPARE(qRound(cuerpo->width() / cuerpo->property("cellWidth").toReal()), 5);
        QObject *nombre = buscarEn(buscar("tarjeta_1"), "nombreTarjeta");
        // The HTML-looking name shows literally, because the text format is plain.
        QCOMPARE(nombre->property("text").toString(), QStringLiteral("<b>negrita</b>.txt"));
        QCOMPARE(nombre->property("textFormat").toInt(), int(Qt::PlainText));

        // The list view shows the size and the date.
        QMetaObject::invokeMethod(buscar("botonVista"), "clicked");
        QTRY_VERIFY(buscar("fila_1"));
        // The listing gives the date in UTC, so the expected text uses the local date of that
        // instant, as _fecha does.
        const QString fecha = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC).toLocalTime().toString("dd/MM/yyyy");
        // 1536 bytes shows as "1.5 KB". On failure, the row's texts joined by "|" are printed.
        QVERIFY2(textos(buscar("fila_1")).contains("1.5 KB · " + fecha), qPrintable(textos(buscar("fila_1")).join('|')));
        // Short names are shown whole.
        for (const char *fila : {"fila_0", "fila_1", "fila_2"})
            QTRY_VERIFY2(!buscarEn(buscar(fila), "nombreFila")->property("truncated").toBool(), fila);
    }

    // A thumbnail covers the card's type box, cropped and with rounded corners,
    // drawn also by the software renderer; an address that fails leaves the box.
    void miniaturaRedondeadaEnLaTarjeta()
    {
        // A 60x40 red PNG, served only at /storage/roja.png. Any other /storage path gets a 404,
        // so the second card's thumbnail fails to load.
        QImage roja(60, 40, QImage::Format_RGB32);
        roja.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && roja.save(&buffer, "PNG"));
        // The user has a null company here. Previews are relative "storage/..." paths, resolved
        // against the service base.
        servicio.guion = [png](const Pedido &p) {
            if (p.ruta.startsWith("/api/user"))
                return Responder::json(200, R"({"id": 1, "empresa": null})");
            if (p.ruta == "/storage/roja.png")
                return Responder::Guion{200, png, {{"Content-Type", "image/png"}}};
            if (p.ruta.startsWith("/storage/"))
                return Responder::json(404, "{}");
            return Responder::json(200, R"([
              {"id": "1", "name": "roja.png", "type": "file", "size": 5, "img_preview": "storage/roja.png"},
              {"id": "2", "name": "rota.png", "type": "file", "size": 5, "img_preview": "storage/rota.png"}
            ])");
        };
        mostrar(QUrl("qrc:/Vexo/ArchivosPage.qml"), QSize(1000, 700));
        vista->rootObject()->setProperty("activa", true);
        QTRY_VERIFY(buscar("tarjeta_1"));
        // The scene rectangle of the first visual child of a card's contentItem, taken as its type
        // box. A missing card gives an empty rectangle.
        const auto caja = [this](const char *tarjeta) {
            auto *t = qobject_cast<QQuickItem *>(buscar(tarjeta));
            QQuickItem *visual = t ? t->property("contentItem").value<QQuickItem *>()->childItems().value(0) : nullptr;
            return visual ? visual->mapRectToScene(QRectF(0, 0, visual->width(), visual->height())).toRect() : QRect();
        };
        const QRect roja1 = caja("tarjeta_0"), rota = caja("tarjeta_1");
        // Both boxes must be laid out and wider than 40 before pixels are read.
        QVERIFY(roja1.width() > 40 && rota.width() > 40);
        // The tolerance absorbs small colour shifts from the renderer.
        const auto rojo = [](QRgb c) { return qRed(c) > 240 && qGreen(c) < 15 && qBlue(c) < 15; };
        // Waits until the image has loaded and been drawn. The later checks read one grab taken
        // after that.
        QTRY_VERIFY(rojo(vista->grabWindow().pixel(roja1.center())));
        const QImage cuadro = vista->grabWindow();
        // Cropped to fill: red from side to side, rounded at the corners.
        QVERIFY(rojo(cuadro.pixel(roja1.left() + 1, roja1.center().y())));
        QVERIFY(rojo(cuadro.pixel(roja1.right() - 1, roja1.center().y())));
        // The corner pixels are not red, so the corners are rounded off.
        QVERIFY(!rojo(cuadro.pixel(roja1.topLeft() + QPoint(1, 1))));
        QVERIFY(!rojo(cuadro.pixel(roja1.bottomRight() - QPoint(1, 1))));
        // The failed one keeps its tinted box.
        QVERIFY(!rojo(cuadro.pixel(rota.center())));
        // The lower part of the failed box is not white: its tinted background remains.
        QVERIFY(cuadro.pixel(rota.center() + QPoint(0, rota.height() / 3)) != qRgb(255, 255, 255));
    }

    // A photograph is decoded at the least size that covers the box, never
    // whole; a small picture stays as it is, and bytes that are no picture give none.
    void miniaturaDecodificadaALaMedida_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("cubrir");
        QTest::addColumn<QSize>("esperado");
        // 4000x3000 covering 340x340 is scaled by max(340/4000, 340/3000) = 0.113, which gives
        // 453x340.
        QTest::newRow("foto apaisada") << QSize(4000, 3000) << QSize(340, 340) << QSize(453, 340);
        // 1000x3000 covering 340x200 is scaled by max(0.34, 0.067) = 0.34, which gives 340x1020.
        QTest::newRow("foto vertical") << QSize(1000, 3000) << QSize(340, 200) << QSize(340, 1020);
        // Smaller than the box in both directions: it is never scaled up.
        QTest::newRow("menor que la caja") << QSize(60, 40) << QSize(340, 340) << QSize(60, 40);
        // Already narrower than the box, so covering would need enlarging: it stays at 200x3000.
        QTest::newRow("más estrecha que la caja") << QSize(200, 3000) << QSize(340, 340) << QSize(200, 3000);
        // Bytes that are no picture give a null image, whose size is 0x0.
        QTest::newRow("no es una imagen") << QSize() << QSize(340, 340) << QSize(0, 0);
    }
    void miniaturaDecodificadaALaMedida()
    {
        QFETCH(QSize, original);
        QFETCH(QSize, cubrir);
        QFETCH(QSize, esperado);
        // The text stays as the data only for the row with an invalid size; every other row
        // overwrites it with a JPEG.
        QByteArray datos = "no es una imagen";
        if (original.isValid()) {
            QImage imagen(original, QImage::Format_RGB32);
            imagen.fill(Qt::red);
            QBuffer buffer(&datos);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && imagen.save(&buffer, "JPEG"));
        }
        // The size to cover is passed to the decoder, so the image is decoded at that size rather
        // than scaled after loading.
        const QImage leida = decodificarMiniatura(datos, cubrir);
        QCOMPARE(leida.size(), esperado);
    }

    // A picture decoded for a small box (a list row) is decoded again, sharper,
    // when its box grows (a grid card): stripes 10 pixels wide, decoded for a
    // 20-unit box, blur into grey; for a 200-unit box they stand out again.
    void miniaturaAfinadaAlCrecer()
    {
        QTemporaryDir dir;
        // Black and white stripes 10 pixels wide across a 2000x1000 picture.
        QImage rayas(2000, 1000, QImage::Format_RGB32);
        for (int x = 0; x < rayas.width(); ++x)
            for (int y = 0; y < rayas.height(); ++y)
                rayas.setPixel(x, y, (x / 10) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        const QString ruta = dir.filePath("rayas.png");
        QVERIFY(rayas.save(ruta));
        QQuickView vista;
        registrarVexo(vista.engine());
        // A red background, so unpainted pixels are not mistaken for stripe colours.
        vista.setColor(Qt::red);
        vista.resize(300, 300);
        QFile qml(dir.filePath("Rayas.qml"));
        QVERIFY(qml.open(QIODevice::WriteOnly));
        // Radius 0 keeps rounded corners from hiding pixels. The item starts as a 20x20 box, like
        // a list row.
        qml.write("import Vexo\nMiniaturaRedondeada { radio: 0; width: 20; height: 20; fuente: Qt.resolvedUrl(\"rayas.png\") }\n");
        qml.close();
        vista.setSource(QUrl::fromLocalFile(qml.fileName()));
        QVERIFY2(vista.status() == QQuickView::Ready, qPrintable(vista.errors().value(0).toString()));
        vista.show();
        QVERIFY(QTest::qWaitForWindowExposed(&vista));
        QQuickItem *miniatura = vista.rootObject();
        // The first grab waits until the item's "lista" property turns true.
        QTRY_VERIFY(miniatura->property("lista").toBool());
        // Contrast along the middle line of the box as drawn.
        const auto contraste = [&] {
            const QImage cuadro = vista.grabWindow();
            const int y = int(miniatura->height() / 2);
            int menor = 255, mayor = 0;
            for (int x = 2; x < int(miniatura->width()) - 2; ++x) {
                menor = std::min(menor, qGray(cuadro.pixel(x, y)));
                mayor = std::max(mayor, qGray(cuadro.pixel(x, y)));
            }
            return mayor - menor;
        };
        QVERIFY2(contraste() < 100, "the small box should show the stripes blurred");
        // Growing the box must trigger a new decode. QTRY retries the grab until the contrast
        // reappears or the wait times out.
        miniatura->setSize(QSizeF(200, 200));
        QTRY_VERIFY2(contraste() > 200, "the grown box still shows the picture decoded for the small one");
    }

    void clicDerechoSoloAbreLasOpciones()
    {
        // A right click on a card must only raise the options sheet and leave the folder closed. A
        // left click afterwards must open it without raising another sheet.
        mostrar(QUrl("qrc:/Vexo/ArchivosPage.qml"), QSize(1000, 700));
        vista->rootObject()->setProperty("activa", true);
        QTRY_VERIFY(buscar("tarjeta_0")); // the folder "Fotos"
        auto *tarjeta = qobject_cast<QQuickItem *>(buscar("tarjeta_0"));
        InteraccionQml::i().activar();
        // Each options sheet the page asks for is recorded as an elegirPedido signal. Argument 0
        // is the request id and argument 1 the title.
        QSignalSpy hoja(&InteraccionQml::i(), &InteraccionQml::elegirPedido);
        const QPoint centro = tarjeta->mapToScene(QPointF(tarjeta->width() / 2, tarjeta->height() / 3)).toPoint();
        QTest::mouseClick(vista.get(), Qt::RightButton, {}, centro);
        QTRY_COMPARE(hoja.size(), 1);
        // The sheet is titled with the item's name.
        QCOMPARE(hoja.first().at(1).toString(), QStringLiteral("Fotos"));
        // The short wait gives a wrongly started opening time to change the title.
        QTest::qWait(200);
        QCOMPARE(buscar("titulo")->property("text").toString(), QStringLiteral("Hola, Ana")); // not opened
        // Answering the request with an empty choice closes the sheet before the left click.
        InteraccionQml::i().responder(hoja.first().at(0).toInt(), QVariant());

        QTest::mouseClick(vista.get(), Qt::LeftButton, {}, centro);
        QTRY_COMPARE(buscar("titulo")->property("text").toString(), QStringLiteral("Fotos"));
        // Still one sheet: the left click opened the folder without asking for options.
        QCOMPARE(hoja.size(), 1);
    }

    // The prompt selects the name up to its last dot, as finSeleccionInicial computes, and selects
    // a dotless or dot-led name whole.
    void promptSeleccionaElNombreSinLaExtension_data()
    {
        QTest::addColumn<QString>("inicial");
        QTest::addColumn<QString>("seleccion");
        QTest::newRow("dos puntos") << "informe.final.pdf" << "informe.final";
        QTest::newRow("sin punto") << "LEEME" << "LEEME";
        QTest::newRow("punto inicial") << ".bashrc" << ".bashrc";
    }
    // Opens the rename prompt, checks what it preselects, types over the selection and confirms.
    // It then opens a second prompt and dismisses it with Escape.
    void promptSeleccionaElNombreSinLaExtension()
    {
        QFETCH(QString, inicial);
        QFETCH(QString, seleccion);
        QTemporaryDir dir;
        mostrarDialogos(dir);

        // The outer optional is set once the task ends. The inner one is empty when the prompt is
        // dismissed.
        std::optional<std::optional<QString>> respuesta;
        prueba::Fin fin;
        // The task is kept in a variable for the whole check; the answer is read only after
        // fin.listo turns true.
        auto tarea = prueba::seguir<std::optional<QString>>(InteraccionQml::i().pedirTexto("Renombrar", "Guardar", inicial),
                                                            &respuesta, &fin);
        QObject *dialogo = buscar("dialogoTexto");
        QTRY_VERIFY(dialogo->property("opened").toBool());
        QObject *campo = buscar("campoTexto");
        // For "informe.final.pdf" the selection is "informe.final", so typing replaces the name
        // and keeps ".pdf".
        QCOMPARE(campo->property("selectedText").toString(), seleccion);
        QCOMPARE(buscar("botonTexto")->property("text").toString(), QStringLiteral("Guardar"));
        QTRY_VERIFY(campo->property("activeFocus").toBool());
        // The two spaces typed first are absent from the expected answer; only the "x" before the
        // unselected remainder is.
        for (char letra : QByteArray("  x"))
            QTest::keyClick(vista.get(), letra);
        QTest::keyClick(vista.get(), Qt::Key_Return);
        QTRY_VERIFY(fin.listo);
        // "informe.final.pdf" gives "x.pdf". When the whole name is selected the remainder is
        // empty and the answer is just "x".
        QCOMPARE(*respuesta, std::optional<QString>(inicial.mid(seleccion.size()).prepend("x")));

        // Dismissed: no answer.
        auto otra = prueba::seguir<std::optional<QString>>(InteraccionQml::i().pedirTexto("Nueva carpeta", "Crear", {}),
                                                           &respuesta, &(fin = prueba::Fin{}));
        // The same dialog object serves the second prompt, and `fin` is replaced by a fresh Fin
        // before it starts.
        QTRY_VERIFY(dialogo->property("opened").toBool());
        QTest::keyClick(vista.get(), Qt::Key_Escape);
        QTRY_VERIFY(fin.listo);
        // Escape gives a finished task with no text, not an empty string.
        QCOMPARE(*respuesta, std::optional<QString>());
    }

    // Messages queue: the second waits until the first has shown for its full duration, then shows
    // with its own error flag, and finally hides.
    void avisosUnoTrasOtro()
    {
        InteraccionQml &ui = InteraccionQml::i();
        ui.aviso("Primero");
        // The second message is marked as an error, but the first one shows first and is not an
        // error.
        ui.aviso("Segundo", true);
        QCOMPARE(ui.avisoTexto(), QStringLiteral("Primero"));
        QVERIFY(ui.avisoVisible());
        QVERIFY(!ui.avisoError());
        // Half the duration in, the first message is still on show.
        QTest::qWait(InteraccionQml::kDuracionAvisoMs / 2);
        QCOMPARE(ui.avisoTexto(), QStringLiteral("Primero")); // still on show
        // The 6 s timeouts leave room for the display duration plus the hiding time.
        QTRY_COMPARE_WITH_TIMEOUT(ui.avisoTexto(), QStringLiteral("Segundo"), 6000);
        QVERIFY(ui.avisoError());
        QVERIFY(ui.avisoVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!ui.avisoVisible(), 6000);
    }

    void dobleClicAbreLaCarpetaUnaVez_data()
    {
        QTest::addColumn<bool>("esperarListado"); // the new listing is on screen before the second click
        QTest::newRow("el listado llega después") << false;
        QTest::newRow("el listado llega entre los dos clics") << true;
    }
    // A double click on a folder must open it once. The second click must not land on the new
    // listing's first item and act on it.
    void dobleClicAbreLaCarpetaUnaVez()
    {
        QFETCH(bool, esperarListado);
        // Inside "Fotos", a file without a viewer comes first: a tap on it would
        // open its options.
        servicio.guion = [](const Pedido &p) {
            if (p.ruta.startsWith("/api/user"))
                return Responder::json(200, R"({"id": 1, "empresa": {"nombre": "Acme"}})");
            // Only the listing of folder 1 returns the single file. Every other listing, and any
            // repeat of the root, returns kListado.
            if (p.ruta.contains("carpeta_id=1"))
                return Responder::json(200, R"([{"id": "9", "name": "primero.bin", "type": "file", "size": 3}])");
            return Responder::json(200, kListado);
        };
        // A 1.5 s double-click interval still counts the second click as a double click after
        // waiting for the new listing.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(1500);
        mostrar(QUrl("qrc:/Vexo/ArchivosPage.qml"), QSize(1000, 700));
        vista->rootObject()->setProperty("activa", true);
        QTRY_VERIFY(buscar("tarjeta_0"));
        // The page's state object, whose "migas" is the path of opened folders.
        auto *estado = vista->rootObject()->property("estado").value<QObject *>();
        auto *tarjeta = qobject_cast<QQuickItem *>(buscar("tarjeta_0"));
        const QPoint centro = tarjeta->mapToScene(QPointF(tarjeta->width() / 2, tarjeta->height() / 3)).toPoint();
        InteraccionQml::i().activar();
        QSignalSpy hoja(&InteraccionQml::i(), &InteraccionQml::elegirPedido);

        // The first click opens the folder. Waiting until the new tarjeta_0 shows "primero.bin"
        // means the second click lands on that file's card.
        if (esperarListado) {
            QTest::mouseClick(vista.get(), Qt::LeftButton, {}, centro);
            QTRY_COMPARE(buscarEn(buscar("tarjeta_0"), "nombreTarjeta")->property("text").toString(),
                         QStringLiteral("primero.bin"));
            QTest::mouseDClick(vista.get(), Qt::LeftButton, {}, centro);
        } else {
            QTest::mouseDClick(vista.get(), Qt::LeftButton, {}, centro);
        }
        QTest::qWait(300);
        // Only "Fotos" in the path: the folder opened once, and no other folder opened on top of
        // it.
        QCOMPARE(estado->property("migas").toStringList(), QStringList{"Fotos"});
        // No options sheet either, so the second click did not act on "primero.bin".
        QCOMPARE(hoja.size(), 0);
        QTRY_COMPARE(buscar("titulo")->property("text").toString(), QStringLiteral("Fotos"));
        // Restores the default interval for later tests.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(-1);
    }

    void nombreLargoSeCortaYSeVeEntero()
    {
        // A name far longer than a 400-unit window can show, in a file's only row and card.
        const QString largo = QStringLiteral("Informe trimestral de ventas y compras de la sucursal norte, "
                                             "versión definitiva revisada por contabilidad (copia 3).txt");
        servicio.guion = [largo](const Pedido &p) {
            if (p.ruta.startsWith("/api/user"))
                return Responder::json(200, R"({"id": 1})");
            return Responder::json(200, QJsonDocument(QJsonArray{QJsonObject{
                {"id", "5"}, {"name", largo}, {"type", "file"}, {"size", 12}}}).toJson());
        };
        // A narrow window, so the name must be cut short both in the card and in the row.
        mostrar(QUrl("qrc:/Vexo/ArchivosPage.qml"), QSize(400, 700));
        vista->rootObject()->setProperty("activa", true);
        QTRY_VERIFY(buscar("tarjeta_0"));
        // Hovering shows the whole name as a tooltip, in the grid and again in the list.
        QCOMPARE(ayudaAlPasar(buscar("tarjeta_0")), largo);
        QMetaObject::invokeMethod(buscar("botonVista"), "clicked");
        QTRY_VERIFY(buscar("fila_0"));
        QObject *fila = buscar("fila_0");
        QCOMPARE(ayudaAlPasar(fila), largo);
        QObject *nombre = buscarEn(fila, "nombreFila");
        // The row's name label reports itself as cut short.
        QTRY_VERIFY(nombre->property("truncated").toBool());
        // The options button stays inside the row, and the row inside the window.
        QVERIFY2(derecha(buscarEn(fila, "opcionesFila")) <= derecha(fila) + 0.5,
                 qPrintable(QStringLiteral("%1 > %2").arg(derecha(buscarEn(fila, "opcionesFila"))).arg(derecha(fila))));
        // The row ends inside the 400-unit window.
        QVERIFY(derecha(fila) <= 400);
        // The name stops at least 40 units before the options button's right edge, so it never
        // runs under the button.
        QVERIFY(derecha(nombre) <= derecha(buscarEn(fila, "opcionesFila")) - 40);
    }

    void cabeceraEstrechaCabeEnLaVentana_data()
    {
        QTest::addColumn<int>("anchoInicial");
        QTest::newRow("abierta a 400") << 400;
        QTest::newRow("estrechada desde 1000") << 1000;
    }
    // The header must fit a 400-unit window, whether it was opened at that width or shrunk to it
    // from 1000.
    void cabeceraEstrechaCabeEnLaVentana()
    {
        QFETCH(int, anchoInicial);
        mostrar(QUrl("qrc:/Vexo/ArchivosPage.qml"), QSize(anchoInicial, 700));
        vista->rootObject()->setProperty("activa", true);
        QTRY_VERIFY(buscar("pestanas")->property("visible").toBool());
        QTRY_VERIFY(buscar("tarjeta_0"));
        if (anchoInicial != 400) {
            vista->resize(400, 700);
            // The avatar moving inside the new width shows the relayout has happened before the
            // other controls are measured.
            QTRY_VERIFY(derecha(buscar("avatar")) <= 400 - 6);
        }
        // Each header control ends at least 6 units before the right edge of the window.
        for (const char *nombre : {"ChipSync", "botonVista", "botonActualizar", "avatar", "busqueda", "pestanas"})
            QVERIFY2(derecha(buscar(nombre)) <= 400 - 6, nombre);
        for (int k = 0; k < 3; ++k) {
            QObject *pestana = buscar(QStringLiteral("pestana_%1").arg(k));
            QVERIFY(pestana);
            QVERIFY2(!textos(pestana).isEmpty(), "pestaña sin texto");
            QVERIFY2(derecha(pestana) <= 400 - 6, qPrintable(pestana->property("text").toString()));
        }
        // The search field keeps a usable width of at least 300 units.
        QVERIFY(buscar("busqueda")->property("width").toReal() >= 300);
    }

    // The folder chooser opens at the given folder when it exists, otherwise at its nearest
    // existing parent. Rejecting it gives no answer.
    void selectorDeCarpetaEmpiezaEnLaCarpetaDada()
    {
        QTemporaryDir dir;
        mostrarDialogos(dir);
        // Only "Vexo" is created. "Nueva/Sub" stays missing, so that case must fall back to the
        // temporary directory itself.
        QDir(dir.path()).mkpath("Vexo");
        QObject *dialogo = buscar("dialogoCarpeta");
        QVERIFY(dialogo);

        // The folder itself when it exists; the nearest parent that exists when not.
        const QList<QPair<QString, QString>> casos = {{dir.filePath("Vexo"), dir.filePath("Vexo")},
                                                      {dir.filePath("Nueva/Sub"), dir.path()}};
        for (const auto &[inicio, esperada] : casos) {
            std::optional<std::optional<QString>> respuesta;
            prueba::Fin fin;
            auto tarea = prueba::seguir<std::optional<QString>>(
                InteraccionQml::i().elegirCarpeta("Elija la carpeta que se subirá a Vexo", inicio), &respuesta, &fin);
            QTRY_VERIFY(dialogo->property("visible").toBool());
            // The expected folder is compared as a local file URL.
            QCOMPARE(dialogo->property("currentFolder").toUrl(), QUrl::fromLocalFile(esperada));
            QCOMPARE(dialogo->property("title").toString(), QStringLiteral("Elija la carpeta que se subirá a Vexo"));
            // Rejecting through the dialog's own method ends the task with an empty answer.
            QMetaObject::invokeMethod(dialogo, "reject");
            QTRY_VERIFY(fin.listo);
            QCOMPARE(*respuesta, std::optional<QString>());
        }
    }

    // Rows cover the grid, the list, and a narrow list inside a folder.
    void loQueOyeUnLector_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("lista");
        QTest::addColumn<bool>("enCarpeta");
        QTest::newRow("cuadrícula") << 1000 << false << false;
        QTest::newRow("lista") << 1000 << true << false;
        QTest::newRow("estrecha, en una carpeta") << 400 << true << true;
    }
    // Reads the accessibility tree as a screen reader would. No control may lack a name or be
    // hidden from it.
    void loQueOyeUnLector()
    {
        QFETCH(int, ancho);
        QFETCH(bool, lista);
        QFETCH(bool, enCarpeta);
        mostrar(QUrl("qrc:/Vexo/ArchivosPage.qml"), QSize(ancho, 700));
        vista->rootObject()->setProperty("activa", true);
        QTRY_VERIFY(buscar("tarjeta_0"));
        QTRY_VERIFY(buscar("pestanas")->property("visible").toBool());
        if (lista) {
            QMetaObject::invokeMethod(buscar("botonVista"), "clicked");
            QTRY_VERIFY(buscar("fila_0"));
        }
        if (enCarpeta) {
            auto *estado = vista->rootObject()->property("estado").value<QObject *>();
            // Opens item 0, the folder "Fotos", through the page state instead of a click.
            QMetaObject::invokeMethod(estado, "abrir", Q_ARG(int, 0));
            QTRY_COMPARE(buscar("titulo")->property("text").toString(), QStringLiteral("Fotos"));
        }
        // Lets names given during the build settle before the tree is read.
        QTest::qWait(300);
        const accesible::Informe lo = accesible::leer(vista.get());
        QVERIFY2(lo.sinNombre.isEmpty() && lo.ocultos.isEmpty(),
                 qPrintable("sin nombre:\n" + lo.sinNombre.join('\n') + "\nocultos:\n" + lo.ocultos.join('\n')));
        // More than 5 controls shows the report actually reached the page.
        QVERIFY(lo.controles > 5);
    }

    void empiezaArribaAunqueSeMuestreDespues()
    {
        // The page is built in a hidden window (a start with --oculta), loads,
        // and only then is the window shown: the header is on screen, not
        // scrolled away.
        vista = std::make_unique<QQuickView>();
        registrarVexo(vista->engine());
        vista->setResizeMode(QQuickView::SizeRootObjectToView);
        vista->resize(1000, 700);
        vista->setSource(QUrl("qrc:/Vexo/ArchivosPage.qml"));
        QVERIFY(vista->status() == QQuickView::Ready);
        vista->rootObject()->setProperty("activa", true);
        auto *estado = vista->rootObject()->property("estado").value<QObject *>();
        // Waits, with the window still hidden, until the state's cuerpo is "mostrando" and the
        // company is known, so the page has laid out its content.
        QTRY_COMPARE(estado->property("cuerpo").toString(), QStringLiteral("mostrando"));
        QTRY_VERIFY(estado->property("hayEmpresa").toBool());
        // The extra wait before showing leaves time for any scroll change made while hidden.
        QTest::qWait(200);
        vista->show();
        QVERIFY(QTest::qWaitForWindowExposed(vista.get()));
        QTest::qWait(300);
        auto *cuerpo = qobject_cast<QQuickItem *>(buscar("cuerpo"));
        // The body is scrolled to its origin, not moved by the late showing.
        QCOMPARE(cuerpo->property("contentY").toReal(), cuerpo->property("originY").toReal());
        auto *titulo = qobject_cast<QQuickItem *>(buscar("titulo"));
        // The title's top is inside the window, so the header is on screen.
        QVERIFY(titulo->mapToScene(QPointF(0, 0)).y() >= 0);
    }
};

// A full application object is needed for the QML windows, input events and screen grabs.
QTEST_MAIN(TstQmlArchivos)
#include "tst_qml_archivos.moc"
