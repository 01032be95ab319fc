// The files screen and the dialogs as QML draws them, offscreen: the page built
// on its state against a scripted service, the text prompt's selection, the
// snack-bar messages one after another.

#include "esperar.h"
#include "platform/interaccion_qml.h"
#include "responder.h"
#include "service/api.h"
#include "shell/registro.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using prueba::esperar;
using Pedido = Responder::Pedido;

namespace {
const QByteArray kListado = R"([
  {"id": "1", "name": "Fotos", "type": "folder"},
  {"id": "2", "name": "<b>negrita</b>.txt", "type": "file", "size": 1536, "updated_at": "2024-03-05T12:00:00Z"},
  {"id": "3", "name": "notas.txt", "type": "file", "size": 10}
])";
}

class TstQmlArchivos : public QObject {
    Q_OBJECT
    Responder servicio;
    std::unique_ptr<QQuickView> vista;

    // By object name, through QObject children and visual children alike (the
    // rows and cards a view builds have no QObject parent).
    static QObject *buscarEn(QObject *raiz, const QString &nombre)
    {
        if (!raiz)
            return nullptr;
        if (raiz->objectName() == nombre)
            return raiz;
        for (QObject *hijo : raiz->children()) {
            if (QObject *o = buscarEn(hijo, nombre))
                return o;
        }
        if (auto *item = qobject_cast<QQuickItem *>(raiz)) {
            for (QQuickItem *hijo : item->childItems()) {
                if (hijo->parent() != raiz) {
                    if (QObject *o = buscarEn(hijo, nombre))
                        return o;
                }
            }
        }
        return nullptr;
    }
    QObject *buscar(const QString &nombre) const { return buscarEn(vista->rootObject(), nombre); }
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
                if (hijo->parent() != raiz)
                    t += textos(hijo);
            }
        }
        return t;
    }
    void mostrar(const QUrl &fuente, QSize tamano)
    {
        vista = std::make_unique<QQuickView>();
        registrarVexo(vista->engine());
        vista->setResizeMode(QQuickView::SizeRootObjectToView);
        vista->resize(tamano);
        vista->setSource(fuente);
        QVERIFY2(vista->status() == QQuickView::Ready, qPrintable(vista->errors().value(0).toString()));
        vista->show();
        QVERIFY(QTest::qWaitForWindowExposed(vista.get()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        auto almacen = std::make_shared<AlmacenMemoria>();
        almacen->datos.insert("token", "tok");
        almacen->datos.insert("nombre", "Ana María");
        Api::instalar(new Api(servicio.base(), almacen));
        QVERIFY(esperar(Api::i().cargarSesion()));
        servicio.guion = [](const Pedido &p) {
            if (p.ruta.startsWith("/api/user"))
                return Responder::json(200, R"({"id": 1, "empresa": {"nombre": "Acme"}})");
            return Responder::json(200, kListado);
        };
    }
    void cleanup() { vista.reset(); }

    void paginaSaludaYMuestraLosElementos()
    {
        mostrar(QUrl("qrc:/Vexo/ArchivosPage.qml"), QSize(1000, 700));
        vista->rootObject()->setProperty("activa", true);
        QObject *titulo = buscar("titulo");
        QVERIFY(titulo);
        QTRY_COMPARE(titulo->property("text").toString(), QStringLiteral("Hola, Ana"));
        QCOMPARE(buscar("letraAvatar")->property("text").toString(), QStringLiteral("A"));
        QTRY_COMPARE(buscar("lineaRaiz")->property("text").toString(), QStringLiteral("Mis archivos · 3 elemento(s)"));
        QTRY_VERIFY(buscar("pestanas")->property("visible").toBool());

        // A grid of 5 columns for a 1000-unit window; names are plain text.
        QTRY_VERIFY(buscar("tarjeta_1"));
        auto *cuerpo = qobject_cast<QQuickItem *>(buscar("cuerpo"));
        QCOMPARE(qRound(cuerpo->width() / cuerpo->property("cellWidth").toReal()), 5);
        QObject *nombre = buscarEn(buscar("tarjeta_1"), "nombreTarjeta");
        QCOMPARE(nombre->property("text").toString(), QStringLiteral("<b>negrita</b>.txt"));
        QCOMPARE(nombre->property("textFormat").toInt(), int(Qt::PlainText));

        // The list view shows the size and the date.
        QMetaObject::invokeMethod(buscar("botonVista"), "clicked");
        QTRY_VERIFY(buscar("fila_1"));
        const QString fecha = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC).toLocalTime().toString("dd/MM/yyyy");
        QVERIFY2(textos(buscar("fila_1")).contains("1.5 KB · " + fecha), qPrintable(textos(buscar("fila_1")).join('|')));
    }

    void clicDerechoSoloAbreLasOpciones()
    {
        mostrar(QUrl("qrc:/Vexo/ArchivosPage.qml"), QSize(1000, 700));
        vista->rootObject()->setProperty("activa", true);
        QTRY_VERIFY(buscar("tarjeta_0")); // the folder "Fotos"
        auto *tarjeta = qobject_cast<QQuickItem *>(buscar("tarjeta_0"));
        InteraccionQml::i().activar();
        QSignalSpy hoja(&InteraccionQml::i(), &InteraccionQml::elegirPedido);
        const QPoint centro = tarjeta->mapToScene(QPointF(tarjeta->width() / 2, tarjeta->height() / 3)).toPoint();
        QTest::mouseClick(vista.get(), Qt::RightButton, {}, centro);
        QTRY_COMPARE(hoja.size(), 1);
        QCOMPARE(hoja.first().at(1).toString(), QStringLiteral("Fotos"));
        QTest::qWait(200);
        QCOMPARE(buscar("titulo")->property("text").toString(), QStringLiteral("Hola, Ana")); // not opened
        InteraccionQml::i().responder(hoja.first().at(0).toInt(), QVariant());

        QTest::mouseClick(vista.get(), Qt::LeftButton, {}, centro);
        QTRY_COMPARE(buscar("titulo")->property("text").toString(), QStringLiteral("Fotos"));
        QCOMPARE(hoja.size(), 1);
    }

    void promptSeleccionaElNombreSinLaExtension_data()
    {
        QTest::addColumn<QString>("inicial");
        QTest::addColumn<QString>("seleccion");
        QTest::newRow("dos puntos") << "informe.final.pdf" << "informe.final";
        QTest::newRow("sin punto") << "LEEME" << "LEEME";
        QTest::newRow("punto inicial") << ".bashrc" << ".bashrc";
    }
    void promptSeleccionaElNombreSinLaExtension()
    {
        QFETCH(QString, inicial);
        QFETCH(QString, seleccion);
        QTemporaryDir dir;
        QFile qml(dir.filePath("Prueba.qml"));
        QVERIFY(qml.open(QIODevice::WriteOnly));
        qml.write("import QtQuick\nimport Vexo\nItem { Dialogos { anchors.fill: parent } }\n");
        qml.close();
        mostrar(QUrl::fromLocalFile(qml.fileName()), QSize(800, 600));

        std::optional<std::optional<QString>> respuesta;
        prueba::Fin fin;
        auto tarea = prueba::seguir<std::optional<QString>>(InteraccionQml::i().pedirTexto("Renombrar", "Guardar", inicial),
                                                            &respuesta, &fin);
        QObject *dialogo = buscar("dialogoTexto");
        QTRY_VERIFY(dialogo->property("opened").toBool());
        QObject *campo = buscar("campoTexto");
        QCOMPARE(campo->property("selectedText").toString(), seleccion);
        QCOMPARE(buscar("botonTexto")->property("text").toString(), QStringLiteral("Guardar"));
        QTRY_VERIFY(campo->property("activeFocus").toBool());
        for (char letra : QByteArray("  x"))
            QTest::keyClick(vista.get(), letra);
        QTest::keyClick(vista.get(), Qt::Key_Return);
        QTRY_VERIFY(fin.listo);
        QCOMPARE(*respuesta, std::optional<QString>(inicial.mid(seleccion.size()).prepend("x")));

        // Dismissed: no answer.
        auto otra = prueba::seguir<std::optional<QString>>(InteraccionQml::i().pedirTexto("Nueva carpeta", "Crear", {}),
                                                           &respuesta, &(fin = prueba::Fin{}));
        QTRY_VERIFY(dialogo->property("opened").toBool());
        QTest::keyClick(vista.get(), Qt::Key_Escape);
        QTRY_VERIFY(fin.listo);
        QCOMPARE(*respuesta, std::optional<QString>());
    }

    void avisosUnoTrasOtro()
    {
        InteraccionQml &ui = InteraccionQml::i();
        ui.aviso("Primero");
        ui.aviso("Segundo", true);
        QCOMPARE(ui.avisoTexto(), QStringLiteral("Primero"));
        QVERIFY(ui.avisoVisible());
        QVERIFY(!ui.avisoError());
        QTest::qWait(InteraccionQml::kDuracionAvisoMs / 2);
        QCOMPARE(ui.avisoTexto(), QStringLiteral("Primero")); // still on show
        QTRY_COMPARE_WITH_TIMEOUT(ui.avisoTexto(), QStringLiteral("Segundo"), 6000);
        QVERIFY(ui.avisoError());
        QVERIFY(ui.avisoVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!ui.avisoVisible(), 6000);
    }
};

QTEST_MAIN(TstQmlArchivos)
#include "tst_qml_archivos.moc"
