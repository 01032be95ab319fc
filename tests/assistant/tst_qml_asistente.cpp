// The assistant page as QML draws it, offscreen, with the dialogs overlay:
// the consent dialog refused with Escape and accepted, typing and sending by
// keyboard, the bubbles in plain text, Tab reaching every control, and every
// control with an accessible name.

#include "esperar.h"
#include "files/abridor.h"
#include "platform/interaccion_qml.h"
#include "responder.h"
#include "service/api.h"
#include "shell/registro.h"

#include <QAccessible>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Canned areas reply with a single area, id "1", that may be read, plus the "ia" and "gestionar"
// flags; init serves it on every request to /api/areas.
const QByteArray kAreas = R"({"areas":[{"id":"1","nombre":"Contabilidad","leer":true}],"ia":true,"gestionar":true})";
// The chat reply mixes literal HTML tags with markdown bold, and gives a source name that also
// holds tags. The plain-text check later expects "<b>Hola</b> mundo": the tags stay and the "**"
// markers go. The one created document feeds the "Descargar Documento.md" button.
const QByteArray kRespuesta = R"({"conversacion_id":"5","texto":"<b>Hola</b> **mundo**","fuentes":[{"id":"3","nombre":"<i>a</i>.txt"}],
                                 "creados":[{"id":"9","nombre":"Documento.md"}]})";
}

class TstQmlAsistente : public QObject {
    Q_OBJECT
    std::unique_ptr<Responder> servicio;
    // Rebuilt by mostrar in each test and reset in cleanup, so no window or engine carries over
    // from one test function to the next.
    std::unique_ptr<QQuickView> vista;
    // Holds the generated Prueba.qml; it lives as long as the test object, so each call to mostrar
    // overwrites the same file.
    QTemporaryDir dir;
    // URLs handed to the opener installed in initTestCase; init clears it, so each test counts
    // only its own openings.
    QList<QUrl> abiertas;

    // Depth-first walk over QObject children and over visual child items. The parent check skips
    // items already reached as QObject children, so each one is visited once, while items owned
    // elsewhere but placed under this item are still reached.
    static void recorrer(QObject *raiz, const std::function<void(QObject *)> &f)
    {
        if (!raiz)
            return;
        f(raiz);
        for (QObject *hijo : raiz->children())
            recorrer(hijo, f);
        if (auto *item = qobject_cast<QQuickItem *>(raiz)) {
            for (QQuickItem *hijo : item->childItems()) {
                if (hijo->parent() != raiz)
                    recorrer(hijo, f);
            }
        }
    }
    // Returns the first object with that name, or nullptr. It searches the root object's tree
    // first, then the window's content item, which also holds the popup overlay. Only pulsar
    // checks for null; the other callers dereference the result directly.
    QObject *buscar(const QString &nombre) const
    {
        QObject *hallado = nullptr;
        recorrer(vista->rootObject(), [&](QObject *o) {
            if (!hallado && o->objectName() == nombre)
                hallado = o;
        });
        if (!hallado) { // popups live in the window's overlay
            recorrer(vista->contentItem(), [&](QObject *o) {
                if (!hallado && o->objectName() == nombre)
                    hallado = o;
            });
        }
        return hallado;
    }
    // Assumes AsistentePage exists and exposes its "estado" property as a QObject.
    QObject *estado() const { return buscar("AsistentePage")->property("estado").value<QObject *>(); }
    // An item counts as shown only if it and every ancestor are visible with non-zero opacity; a
    // visible child inside a hidden or fully transparent parent returns false.
    static bool visibleDeVerdad(QQuickItem *i)
    {
        for (; i; i = i->parentItem()) {
            if (!i->isVisible() || i->opacity() == 0)
                return false;
        }
        return true;
    }
    // Invokes the clicked signal directly instead of sending a mouse event, so position and size
    // play no part.
    void pulsar(const QString &nombre)
    {
        QObject *o = buscar(nombre);
        QVERIFY2(o, qPrintable(nombre));
        QVERIFY(QMetaObject::invokeMethod(o, "clicked"));
    }
    // Wraps the page and the Dialogos overlay in one root Item. registrarVexo must run before
    // setSource so that "import Vexo" resolves. Window activation lets the later key clicks reach
    // the focused item.
    void mostrar(QSize tamano)
    {
        QFile qml(dir.filePath("Prueba.qml"));
        QVERIFY(qml.open(QIODevice::WriteOnly));
        qml.write("import QtQuick\nimport Vexo\nItem {\n"
                  "  AsistentePage { anchors.fill: parent; activa: true }\n"
                  "  Dialogos { anchors.fill: parent }\n}\n");
        qml.close();
        vista = std::make_unique<QQuickView>();
        registrarVexo(vista->engine());
        vista->setResizeMode(QQuickView::SizeRootObjectToView);
        vista->resize(tamano);
        vista->setSource(QUrl::fromLocalFile(qml.fileName()));
        // On a load failure the message shows the first engine error, or an empty one if there is
        // none.
        QVERIFY2(vista->status() == QQuickView::Ready, qPrintable(vista->errors().value(0).toString()));
        vista->show();
        QVERIFY(QTest::qWaitForWindowExposed(vista.get()));
        vista->requestActivate();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once for all tests; every URL the page asks to open is recorded instead of
        // opened, and the hook reports success.
        instalarAbridor([this](const QUrl &u) {
            abiertas.append(u);
            return true;
        });
    }
    // Each test gets a fresh fake service and an in-memory store with a token and a name, so
    // cargarSesion finds a session. The canned routes are registered after the session has loaded.
    void init()
    {
        servicio = std::make_unique<Responder>();
        auto almacen = std::make_shared<AlmacenMemoria>();
        almacen->datos.insert("token", "tok");
        almacen->datos.insert("nombre", "Ana");
        Api::instalar(new Api(servicio->base(), almacen));
        QVERIFY(esperar(Api::i().cargarSesion()));
        servicio->siempre("/api/areas", 200, kAreas);
        servicio->siempre("/api/ia/aviso", 200, R"({"proveedores":["OpenAI","Anthropic"]})");
        servicio->siempre("/api/ia/chat", 200, kRespuesta);
        // Downloads answer with a 302 to an outside address, and the test later expects exactly
        // one URL to reach the opener.
        RespuestaGuion redir;
        redir.estado = 302;
        redir.cabeceras = {{"Location", "https://descargas.example/x"}};
        servicio->siempre("/api/files/download", redir);
        abiertas.clear();
    }
    void cleanup() { vista.reset(); }

    void permisoPorTecladoYConversacion()
    {
        mostrar(QSize(400, 720));
        QTRY_VERIFY(buscar("area_1"));
        QVERIFY(buscar("vacio")->property("visible").toBool());

        // A suggestion fills the field and focuses it; typing goes on after it.
        pulsar("sugerenciaBuscar");
        QObject *campo = buscar("campoPregunta");
        QTRY_VERIFY(campo->property("activeFocus").toBool());
        // A QByteArray built from a literal excludes the terminating null, so exactly the 14
        // characters are typed after the "Busque " the suggestion inserted.
        for (char letra : QByteArray("el presupuesto"))
            QTest::keyClick(vista.get(), letra);
        QCOMPARE(estado()->property("pregunta").toString(), QStringLiteral("Busque el presupuesto"));
        QVERIFY(estado()->property("puedeEnviar").toBool());

        // Enter sends; the consent dialog asks; Escape refuses.
        QTest::keyClick(vista.get(), Qt::Key_Return);
        QObject *dialogo = buscar("dialogoConfirmar");
        QTRY_VERIFY(dialogo->property("opened").toBool());
        QVERIFY(buscar("textoConfirmar")->property("text").toString().contains("OpenAI, Anthropic."));
        QCOMPARE(buscar("botonEnlace")->property("text").toString(), QStringLiteral("Privacidad"));
        QTest::keyClick(vista.get(), Qt::Key_Escape);
        // Refusing clears the busy flag without sending any chat request; the question stays both
        // in the state and in the field.
        QTRY_VERIFY(!estado()->property("ocupado").toBool());
        QCOMPARE(servicio->pedidosA("/api/ia/chat").size(), 0);
        QCOMPARE(estado()->property("pregunta").toString(), QStringLiteral("Busque el presupuesto"));
        QCOMPARE(campo->property("text").toString(), QStringLiteral("Busque el presupuesto"));
        QVERIFY(estado()->property("vacio").toBool());

        // Sent again and allowed: the field empties, the bubbles show.
        pulsar("botonEnviar");
        QTRY_VERIFY(dialogo->property("opened").toBool());
        pulsar("botonConfirmar");
        // The request goes out asynchronously, so the count is polled until it reaches 1.
        QTRY_COMPARE(servicio->pedidosA("/api/ia/chat").size(), 1);
        QTRY_VERIFY(!estado()->property("ocupado").toBool());
        QCOMPARE(campo->property("text").toString(), QString());
        QTRY_VERIFY(buscar("lista")->property("visible").toBool());

        // Plain text everywhere: markup stays as typed, bold markers go.
        auto textos = [&] {
            QStringList t;
            recorrer(buscar("lista"), [&](QObject *o) {
                if (o->objectName() == "textoBurbuja" && o->property("textFormat").toInt() == int(Qt::PlainText))
                    t.append(o->property("text").toString());
            });
            return t;
        };
        QTRY_VERIFY2(textos().contains("<b>Hola</b> mundo"), qPrintable(textos().join(" / ")));
        QTRY_VERIFY(buscar("fuente_0"));
        QCOMPARE(buscar("fuente_0")->property("text").toString(), QStringLiteral("<i>a</i>.txt"));
        QCOMPARE(buscar("descargar_0")->property("text").toString(), QStringLiteral("Descargar Documento.md"));
        pulsar("descargar_0");
        QTRY_COMPARE(abiertas.size(), 1);
        // Only the answer carries the report flag.
        int banderas = 0;
        recorrer(buscar("lista"), [&](QObject *o) {
            if (o->objectName() == "reportar")
                banderas += o->property("visible").toBool();
        });
        QCOMPARE(banderas, 1);
    }

    // Tab reaches the area chips, history, the field and send; Space picks a chip.
    void tecladoSolo()
    {
        mostrar(QSize(400, 720));
        QTRY_VERIFY(buscar("area_1"));
        QStringList vistos;
        // Fourteen Tab presses cycle through the page. Space is pressed while area_1 has focus,
        // which should set areaElegida to "1".
        for (int k = 0; k < 14; ++k) {
            QTest::keyClick(vista.get(), Qt::Key_Tab);
            QQuickItem *foco = vista->activeFocusItem();
            const QString nombre = foco ? foco->objectName() : QString();
            vistos.append(nombre);
            if (nombre == "area_1")
                QTest::keyClick(vista.get(), Qt::Key_Space);
        }
        for (const char *n : {"botonVolver", "botonHistorial", "botonNueva", "area_0", "area_1", "campoPregunta"})
            QVERIFY2(vistos.contains(n), qPrintable(vistos.join(",")));
        QCOMPARE(estado()->property("areaElegida").toString(), QStringLiteral("1"));
    }

    // Every visible control has an accessible name.
    void nombresAccesibles()
    {
        mostrar(QSize(400, 720));
        QTRY_VERIFY(buscar("area_1"));
        QStringList sinNombre;
        int vistos = 0;
        recorrer(vista->rootObject(), [&](QObject *o) {
            auto *item = qobject_cast<QQuickItem *>(o);
            if (!item || !visibleDeVerdad(item))
                return;
            // Only buttons and text areas count as controls; other visible items are skipped.
            const bool control = o->inherits("QQuickAbstractButton") || o->inherits("QQuickTextArea");
            if (!control)
                return;
            ++vistos;
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(o);
            // A missing accessible interface and a blank name both count as unnamed, recorded as
            // objectName(className).
            if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
                sinNombre.append(o->objectName() + "(" + o->metaObject()->className() + ")");
        });
        // At least six controls must have been checked, so an empty walk cannot pass just because
        // the unnamed list is empty.
        QVERIFY(vistos >= 6);
        QVERIFY2(sinNombre.isEmpty(), qPrintable(sinNombre.join(", ")));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstQmlAsistente)
#include "tst_qml_asistente.moc"
