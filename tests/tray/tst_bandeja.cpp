// The tray: the menu's rows for each state, every menu action, closing the
// window (hide and install a waiting update, or quit where no tray exists),
// and the order in which "Salir de Vexo" ends the program.
#include "esperar.h"
#include "publicacion.h"

#include "platform/gestor_ventana.h"
#include "service/almacen.h"
#include "service/api.h"
#include "sync/sincronizador.h"
#include "tray/bandeja.h"
#include "update/actualizador.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Every call of the tray and window seams, in order.
QStringList registro;

// Seam for the tray icon: bandeja decides whether a tray exists, ponerMenu keeps the last menu and
// counts each call, and the other calls are logged to registro.
class IconoFalso : public IconoBandeja {
public:
    bool bandeja = true;
    QString ayuda;
    QList<EntradaMenu> entradas;
    // Rises on each menu rebuild; a later test uses it to prove the menu was rebuilt.
    int menus = 0;
    bool hayBandeja() const override { return bandeja; }
    void mostrar() override { registro << QStringLiteral("mostrar icono"); }
    void ponerAyuda(const QString &t) override { ayuda = t; }
    void ponerMenu(const QList<EntradaMenu> &e) override
    {
        entradas = e;
        ++menus;
    }
    void mostrarMenu() override { registro << QStringLiteral("menú"); }
    void quitar() override { registro << QStringLiteral("quitar icono"); }
};

// Window seam that tracks visibility and the last prevenirCierre value, and logs each call to
// registro so the order of steps can be compared.
class GestorFalso : public GestorVentana {
public:
    bool visible = true;
    bool prevenir = false;
    void prevenirCierre(bool p) override
    {
        prevenir = p;
        registro << (p ? QStringLiteral("prevenir cierre") : QStringLiteral("permitir cierre"));
    }
    void mostrar() override
    {
        visible = true;
        registro << QStringLiteral("mostrar");
    }
    void ocultar() override
    {
        visible = false;
        registro << QStringLiteral("ocultar");
    }
    void enfocar() override { registro << QStringLiteral("enfocar"); }
    bool esVisible() const override { return visible; }
    void destruir() override { registro << QStringLiteral("destruir"); }
};

// Flattens the menu into comparable strings: "---" for separators, otherwise "clave|texto" plus
// "|inactiva" when the entry is disabled, e.g. a status row with an empty key gives "|Carpeta
// Vexo: apagada|inactiva".
QStringList filas(const QList<EntradaMenu> &menu)
{
    QStringList l;
    for (const EntradaMenu &e : menu)
        l << (e.separador ? QStringLiteral("---")
                          : e.clave + QLatin1Char('|') + e.texto + (e.activa ? QString() : QStringLiteral("|inactiva")));
    return l;
}
}

class TestBandeja : public QObject {
    Q_OBJECT

    Publicacion firma;
    std::unique_ptr<Responder> srv;
    std::unique_ptr<QTemporaryDir> tmp;
    // Owned by the test and deleted in cleanup after it is uninstalled.
    GestorFalso *gestor = nullptr;
    // Owned by bandeja once it is reparented in init, so it is destroyed with bandeja.
    IconoFalso *icono = nullptr;
    std::unique_ptr<Actualizador> act;
    std::unique_ptr<Bandeja> bandeja;
    // Arguments of each installer launch, joined by spaces, in place of starting a process.
    QStringList arranques;
    QList<QUrl> abiertas;

    // An update downloaded and verified, waiting while the window is open.
    void actualizacionEsperando()
    {
        firma.publicar(*srv, "instalador");
        esperar(act->revisar());
        QVERIFY(act->novedad());
        QVERIFY(arranques.isEmpty());
    }

private Q_SLOTS:
    void init()
    {
        registro.clear();
        arranques.clear();
        abiertas.clear();
        srv = std::make_unique<Responder>();
        // Each test's own temporary folder, which is also the updater's.
        static const QString sistema = QDir::tempPath();
        // The previous test's folder is removed before the new one is made.
        tmp.reset();
        tmp = std::make_unique<QTemporaryDir>(sistema + QStringLiteral("/vexo-prueba-XXXXXX"));
        qputenv("TMPDIR", tmp->path().toLocal8Bit());
        Api::instalar(new Api(srv->base(), std::make_shared<AlmacenMemoria>()));
        gestor = new GestorFalso;
        GestorVentana::instalar(gestor);
        icono = new IconoFalso;
        act = std::make_unique<Actualizador>(firma.ajustes(srv->base()), true);
        // Records the launch instead of running the installer.
        act->arrancar = [this](const QString &, const QStringList &args) { arranques << args.join(QLatin1Char(' ')); };
        act->terminar = [](int codigo) { registro << QStringLiteral("fin %1").arg(codigo); };
        bandeja = std::make_unique<Bandeja>(icono, gestor, act.get());
        icono->setParent(bandeja.get());
        // The tray and the updater both log "fin N" into registro, so the exit shows in order with
        // the window and icon calls.
        bandeja->terminar = [](int codigo) { registro << QStringLiteral("fin %1").arg(codigo); };
        bandeja->abrir = [this](const QUrl &u) {
            abiertas << u;
            return true;
        };
        // Awaited so each test starts with the icon shown and the window's close prevented.
        esperar(bandeja->iniciar());
    }

    void cleanup()
    {
        // bandeja goes before act, because it was given act.get(); the window seam is uninstalled
        // before gestor is deleted so nothing global points at a freed object.
        bandeja.reset();
        act.reset();
        GestorVentana::instalar(nullptr);
        delete gestor;
    }

    void menu_data()
    {
        QTest::addColumn<bool>("syncActiva");
        QTest::addColumn<QString>("situacion");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("esperado");

        const QString abrir = QStringLiteral("abrir|Abrir Vexo");
        const QString web = QStringLiteral("web|Ir a vexo.example");
        const QString salir = QStringLiteral("salir|Salir de Vexo");
        // With sync off, the folder and sync rows are disabled; the status row is disabled in
        // every state.
        QTest::newRow("sync apagada") << false << QString() << QString()
                                      << QStringList{QStringLiteral("|Carpeta Vexo: apagada|inactiva"), "---", abrir,
                                                     QStringLiteral("carpeta|Abrir mi carpeta Vexo|inactiva"),
                                                     QStringLiteral("sync|Sincronizar ahora|inactiva"), web, "---", salir};
        QTest::newRow("subiendo") << true << QStringLiteral("Subiendo 3 de 10 · informe.pdf") << QString()
                                  << QStringList{QStringLiteral("|Carpeta Vexo: Subiendo 3 de 10 · informe.pdf|inactiva"), "---",
                                                 abrir, QStringLiteral("carpeta|Abrir mi carpeta Vexo"),
                                                 QStringLiteral("sync|Sincronizar ahora"), web, "---", salir};
        // A waiting update adds its row right after the first separator, which is why later tests
        // read index 2.
        QTest::newRow("actualización esperando") << true << QStringLiteral("Detenido") << QStringLiteral("1.2")
                                                 << QStringList{QStringLiteral("|Carpeta Vexo: Detenido|inactiva"), "---",
                                                                QStringLiteral("actualizar|Actualizar a Vexo 1.2"), abrir,
                                                                QStringLiteral("carpeta|Abrir mi carpeta Vexo"),
                                                                QStringLiteral("sync|Sincronizar ahora"), web, "---", salir};
    }

    void menu()
    {
        QFETCH(bool, syncActiva);
        QFETCH(QString, situacion);
        QFETCH(QString, version);
        QFETCH(QStringList, esperado);
        EstadoMenu e;
        e.syncActiva = syncActiva;
        e.situacion = situacion;
        // An empty version leaves versionNovedad unset, as in the rows without an update.
        if (!version.isEmpty())
            e.versionNovedad = version;
        e.host = QStringLiteral("vexo.example");
        QCOMPARE(filas(Bandeja::menu(e)), esperado);
    }

    void iniciarTomaElCierreYMuestraElIcono()
    {
        QVERIFY(gestor->prevenir);
        QCOMPARE(icono->ayuda, QStringLiteral("Vexo"));
        QVERIFY(registro.contains(QStringLiteral("mostrar icono")));
        QCOMPARE(filas(icono->entradas).first(), QStringLiteral("|Carpeta Vexo: apagada|inactiva"));
        // In a running tray, the web row shows the host of the scripted server's base address.
        QVERIFY(filas(icono->entradas).contains(QStringLiteral("web|Ir a 127.0.0.1")));
        // A click on the icon opens the menu.
        Q_EMIT icono->pulsado();
        QCOMPARE(registro.last(), QStringLiteral("menú"));
    }

    void elIconoVaConElPrograma()
    {
        const QIcon icono = IconoBandejaQt::imagen();
        for (int lado : {16, 22, 24, 32, 48})
            QVERIFY2(!icono.pixmap(lado).isNull(), qPrintable(QString::number(lado)));
        // The icon must supply a non-null pixmap at every listed size and offer eight sizes in
        // all.
        QCOMPARE(icono.availableSizes().size(), 8);
    }

    void elMenuSigueALaActualizacion()
    {
        actualizacionEsperando();
        QTRY_COMPARE(filas(icono->entradas).value(2), QStringLiteral("actualizar|Actualizar a Vexo 1.2"));
        // Clearing the published update takes its row away, and "abrir" moves back to index 2.
        act->publicar(std::nullopt);
        QTRY_COMPARE(filas(icono->entradas).value(2), QStringLiteral("abrir|Abrir Vexo"));
    }

    void elMenuSigueALaSincronizacion()
    {
        esperar(Api::i().guardarPref(QStringLiteral("sync_ruta"), tmp->filePath(QStringLiteral("Vexo"))));
        esperar(activarSincronizacion());
        QVERIFY(sincronizadorActivo());
        // Switched on: the folder and sync rows can be chosen, and the first
        // line follows every status the engine goes through.
        QTRY_VERIFY(filas(icono->entradas).contains(QStringLiteral("sync|Sincronizar ahora")));
        QTRY_COMPARE(filas(icono->entradas).first(),
                     QStringLiteral("|Carpeta Vexo: ") + sincronizadorActivo()->situacion() + QStringLiteral("|inactiva"));
        // Rebuild count before sync is switched off, to show the off state triggers at least one
        // more rebuild.
        const int antes = icono->menus;
        Q_EMIT icono->elegido(QStringLiteral("carpeta"));
        QCOMPARE(abiertas, QList<QUrl>{QUrl::fromLocalFile(tmp->filePath(QStringLiteral("Vexo")))});
        esperar(desactivarSincronizacion());
        QTRY_COMPARE(filas(icono->entradas).first(), QStringLiteral("|Carpeta Vexo: apagada|inactiva"));
        QVERIFY(icono->menus > antes);
    }

    void cerrarLaVentanaLaOcultaEInstala()
    {
        actualizacionEsperando();
        // Cleared so only the steps caused by closing are compared.
        registro.clear();
        Q_EMIT gestor->cierreSolicitado();
        // Closing with an update waiting launches the installer with /actualizar=2, unlike the
        // menu action's /actualizar=1.
        QTRY_COMPARE(arranques, QStringList{QStringLiteral("/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /actualizar=2")});
        QCOMPARE(registro, (QStringList{QStringLiteral("ocultar"), QStringLiteral("fin 0")}));
    }

    void cerrarSinActualizacionSoloOculta()
    {
        Q_EMIT gestor->cierreSolicitado();
        QTRY_VERIFY(!gestor->visible);
        // A short wait so a late "fin 0" would still be caught.
        QTest::qWait(50);
        QVERIFY(!registro.contains(QStringLiteral("fin 0")));
    }

    void sinBandejaCerrarSaleComoSalir()
    {
        icono->bandeja = false;
        registro.clear();
        Q_EMIT gestor->cierreSolicitado();
        // With no tray, closing runs the same four steps, in the same order, as "salir".
        QTRY_COMPARE(registro, (QStringList{QStringLiteral("quitar icono"), QStringLiteral("permitir cierre"),
                                            QStringLiteral("destruir"), QStringLiteral("fin 0")}));
    }

    void acciones_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QStringList>("hecho");
        QTest::addColumn<QString>("abierta");
        // Only the "abrir" row touches the window; "carpeta" and "sync" do nothing while sync is
        // off, and unknown keys are ignored.
        QTest::newRow("abrir") << QStringLiteral("abrir") << QStringList{QStringLiteral("mostrar"), QStringLiteral("enfocar")} << QString();
        QTest::newRow("web") << QStringLiteral("web") << QStringList() << QStringLiteral("base");
        QTest::newRow("carpeta con la sync apagada") << QStringLiteral("carpeta") << QStringList() << QString();
        QTest::newRow("sync con la sync apagada") << QStringLiteral("sync") << QStringList() << QString();
        QTest::newRow("clave desconocida") << QStringLiteral("otra") << QStringList() << QString();
        QTest::newRow("salir") << QStringLiteral("salir")
                               << QStringList{QStringLiteral("quitar icono"), QStringLiteral("permitir cierre"),
                                              QStringLiteral("destruir"), QStringLiteral("fin 0")}
                               << QString();
    }

    void acciones()
    {
        QFETCH(QString, clave);
        QFETCH(QStringList, hecho);
        QFETCH(QString, abierta);
        registro.clear();
        Q_EMIT icono->elegido(clave);
        // Without this wait, rows expecting an empty registro would pass QTRY_COMPARE at once,
        // before any queued action had run.
        QTest::qWait(20);
        QTRY_COMPARE(registro, hecho);
        // The abierta column is only a flag; the URL expected is the scripted server's base.
        QCOMPARE(abiertas, abierta.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(srv->base())});
        // No menu action here launches the installer.
        QVERIFY(arranques.isEmpty());
    }

    void actualizarInstalaAunConLaVentanaAbierta()
    {
        actualizacionEsperando();
        Q_EMIT icono->elegido(QStringLiteral("actualizar"));
        QTRY_COMPARE(arranques, QStringList{QStringLiteral("/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /actualizar=1")});
        // The install starts from the menu even though the window stays visible.
        QVERIFY(gestor->visible);
    }
};

QTEST_MAIN(TestBandeja)
#include "tst_bandeja.moc"
