// Start-up of the logic as the host runs it (vexo_iniciar with a window of its
// own): the first frame already wears the desktop's theme, and an interface that
// cannot be loaded ends the process with code 1, whether that happens before or
// while the event loop runs. The desktop portal is played by this process on a
// private session bus (dbus-run-session); without a bus those cases are skipped
// and the start-up runs through without waiting.

#include "platform/anfitrion.h"
#include "responder.h"
#include "service/api.h"
#include "platform/interaccion_qml.h"
#include "shell/apariencia.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QImage>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimer>

namespace {

// The window the host would give: records what the first frame looks like at
// the moment the host would show it.
class AnfitrionPrueba : public Anfitrion {
public:
    QQuickView ventana;
    bool listo = false;
    bool oscuroAlMostrar = false;
    bool mostrarAlEstarLista = false; // as the host does, so frames are rendered
    bool dialogosAlMostrar = true;
    qreal claridad = 1; // mean lightness of the first frame

    QQuickView *vista() override { return &ventana; }
    void prevenirCierre(bool) override {}
    void alPedirCierre(void (*)(void *), void *) override {}
    void mostrar() override {}
    void ocultar() override {}
    void enfocar() override {}
    bool esVisible() override { return false; }
    void destruir() override {}
    void primeraPantallaLista() override
    {
        listo = true;
        oscuroAlMostrar = Apariencia::i().oscuro();
        ventana.resize(400, 300);
        const QImage cuadro = ventana.grabWindow();
        qreal suma = 0;
        for (int y = 0; y < cuadro.height(); y += 10)
            for (int x = 0; x < cuadro.width(); x += 10)
                suma += cuadro.pixelColor(x, y).lightnessF();
        claridad = suma / ((cuadro.height() + 9) / 10) / ((cuadro.width() + 9) / 10);
        dialogosAlMostrar = ventana.rootObject()->property("dialogosListos").toBool();
        if (mostrarAlEstarLista) {
            // A message asked for before the first frame.
            InteraccionQml::i().aviso(QStringLiteral("Aviso temprano"));
            ventana.show();
        }
    }
};

// org.freedesktop.portal.Settings, answering Read after a delay as a busy
// desktop does.
class PortalPrueba : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint esquema = 1; // 1: prefers dark
    int demoraMs = 300;

public Q_SLOTS:
    QDBusVariant Read(const QString &espacio, const QString &clave)
    {
        setDelayedReply(true);
        const QDBusMessage pedido = message();
        QVariant valor;
        if (espacio == QLatin1String("org.freedesktop.appearance") && clave == QLatin1String("color-scheme"))
            valor = QVariant::fromValue(esquema);
        else
            valor = QVariant::fromValue(true);
        QDBusConnection conexion = connection();
        QTimer::singleShot(demoraMs, this, [pedido, valor, conexion] {
            QDBusConnection(conexion).send(
                pedido.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(valor))))));
        });
        return {};
    }
};

// Sends the root screen somewhere that does not exist.
class SinInterfaz : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl &url, DataType tipo) override
    {
        if (tipo == QmlFile && url.fileName() == QLatin1String("VexoApp.qml"))
            return QUrl(QStringLiteral("qrc:/Vexo/NoEsta.qml"));
        return url;
    }
};

// Runs the event loop as the host does; 99 when nothing ended it.
int correrBucle()
{
    QTimer tope;
    tope.setSingleShot(true);
    QObject::connect(&tope, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    tope.start(5000);
    return QCoreApplication::exec();
}

} // namespace

class TstArranque : public QObject {
    Q_OBJECT
    Responder srv;
    PortalPrueba portal;
    bool hayBus = false;

private Q_SLOTS:
    void initTestCase()
    {
        Api::instalar(new Api(srv.base(), std::make_shared<AlmacenMemoria>()));
        // The portal has a connection of its own, as another process would.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
        hayBus = QDBusConnection::sessionBus().isConnected() && bus.isConnected() && bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))
                 && bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                       QDBusConnection::ExportAllSlots);
    }

    void primerCuadroEnElTemaDelEscritorio()
    {
        if (!hayBus)
            QSKIP("sin bus de sesión");
        Apariencia::i().setOscuro(false);
        portal.esquema = 1;
        AnfitrionPrueba anfitrion;
        QCOMPARE(vexo_iniciar(&anfitrion, 0, nullptr), 0);
        QTRY_VERIFY_WITH_TIMEOUT(anfitrion.listo, 5000);
        QVERIFY(anfitrion.oscuroAlMostrar);
        QCOMPARE(anfitrion.ventana.color(), QColor(0x0B, 0x10, 0x20));
        QVERIFY2(anfitrion.claridad < 0.4, qPrintable(QString::number(anfitrion.claridad)));
    }

    void dialogosTrasElPrimerCuadro()
    {
        // The first frame does not wait for the dialogs and messages; they are
        // built right after it, and a message asked for before then is shown.
        AnfitrionPrueba anfitrion;
        anfitrion.mostrarAlEstarLista = true;
        QCOMPARE(vexo_iniciar(&anfitrion, 0, nullptr), 0);
        QTRY_VERIFY_WITH_TIMEOUT(anfitrion.listo, 5000);
        QVERIFY(!anfitrion.dialogosAlMostrar);
        QObject *raiz = anfitrion.ventana.rootObject();
        QTRY_VERIFY(raiz->property("dialogosListos").toBool());
        QObject *aviso = nullptr;
        QTRY_VERIFY((aviso = raiz->findChild<QObject *>(QStringLiteral("aviso"))) != nullptr);
        QTRY_VERIFY(aviso->property("visible").toBool());
        QCOMPARE(raiz->findChild<QObject *>(QStringLiteral("textoAviso"))->property("text").toString(),
                 QStringLiteral("Aviso temprano"));
        anfitrion.ventana.setSource(QUrl());
    }

    void sinInterfazTerminaConUno()
    {
        // Without a bus the start-up reaches the interface before the event loop
        // runs; with one it waits for the portal and fails inside the loop.
        AnfitrionPrueba anfitrion;
        SinInterfaz desvio;
        anfitrion.ventana.engine()->addUrlInterceptor(&desvio);
        QCOMPARE(vexo_iniciar(&anfitrion, 0, nullptr), 0);
        QCOMPARE(correrBucle(), 1);
        QVERIFY(!anfitrion.listo);
        anfitrion.ventana.engine()->removeUrlInterceptor(&desvio);
    }

    void textosDeQtEnEspanol()
    {
        // The pickers are Qt's own: whatever the system's language, they speak Spanish.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        AnfitrionPrueba anfitrion;
        QCOMPARE(vexo_iniciar(&anfitrion, 0, nullptr), 0);
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Ver en:"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "All Files (*)"), QStringLiteral("Todos los ficheros (*)"));
        QTRY_VERIFY_WITH_TIMEOUT(anfitrion.listo, 5000);
    }
};

QTEST_MAIN(TstArranque)
#include "tst_arranque.moc"
