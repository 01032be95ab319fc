// The sync chip and panel: the chip's looks, the folder change with its checks
// and confirmation, the switch, and the views themselves.
#include "sync_prueba.h"
#include "service/api.h"
#include "shell/registro.h"
#include "sync/estado_sync.h"
#include "sync/panel_sync_state.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

using Tono = FormaChip::Tono;
// Lets the Tono column of formaDelChip_data be stored in a data row and read back with QFETCH.
Q_DECLARE_METATYPE(FormaChip::Tono)

class TestPanel : public QObject {
    Q_OBJECT
    std::shared_ptr<AlmacenMemoria> _almacen;
    // Made the HOME of the whole test case, so the default sync folder the tests expect is
    // <_casa>/Vexo.
    QTemporaryDir _casa;
    std::unique_ptr<Api> _api;
    // Scripted interaction: tests set carpeta and confirma first, then read confirmaciones, avisos
    // and carpetasIniciales afterwards.
    InteraccionGuionada _ui;

    // Preferences are kept under "pref_" plus the name; a missing or non-string value gives
    // nullopt, which is how a deleted preference is told apart from a stored one.
    std::optional<QString> pref(const QString &nombre) const
    {
        const QJsonValue v = _almacen->datos.value("pref_" + nombre);
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    }

    // Creates files named 0 to archivos-1, one byte each, so 301 files make the "(301 B)" that
    // cambiarCarpeta expects; open and write results are not checked.
    static void llenar(const QString &carpeta, int archivos)
    {
        QDir().mkpath(carpeta);
        for (int k = 0; k < archivos; ++k) {
            QFile f(carpeta + "/" + QString::number(k));
            f.open(QIODevice::WriteOnly);
            f.write("x");
        }
    }

private slots:
    void initTestCase()
    {
        // Set before any test runs, so every home-based path points into the temporary folder.
        qputenv("HOME", _casa.path().toUtf8());
        instalarInteraccion(&_ui);
    }

    void init()
    {
        // A fresh store per test, so no preference saved by one test leaks into the next.
        _almacen = std::make_shared<AlmacenMemoria>();
        // The previous test's instance goes once the new one is in place.
        auto api = std::make_unique<Api>("http://127.0.0.1:9", _almacen);
        // api.get() stays valid after the move below, since moving a unique_ptr keeps the same
        // object.
        Api::instalar(api.get());
        _api = std::move(api);
        _ui = InteraccionGuionada();
    }

    // Turns the sync off after every test so no running engine carries over into the next one.
    void cleanup() { QCoro::waitFor(desactivarSincronizacion(false)); }

    // When off, the label is always "Carpeta Vexo". When on, the label is the status text itself,
    // and icon and tone follow its kind: checking and uploading are blue "sync", stopped and done
    // are green "cloud_done", and errors are "sync_problem".
    void formaDelChip_data()
    {
        QTest::addColumn<bool>("activo");
        QTest::addColumn<QString>("situacion");
        QTest::addColumn<QString>("etiqueta");
        QTest::addColumn<QString>("icono");
        QTest::addColumn<Tono>("tono");
        QTest::newRow("apagado") << false << "" << "Carpeta Vexo" << "cloud_off" << Tono::Suave;
        QTest::newRow("detenido") << true << "Detenido" << "Detenido" << "cloud_done" << Tono::Verde;
        QTest::newRow("revisando") << true << "Revisando…" << "Revisando…" << "sync" << Tono::Azul;
        QTest::newRow("subiendo") << true << "Subiendo 1 de 5 · a" << "Subiendo 1 de 5 · a" << "sync" << Tono::Azul;
        QTest::newRow("al día") << true << "Al día · 10:05" << "Al día · 10:05" << "cloud_done" << Tono::Verde;
        QTest::newRow("subidos") << true << "3 archivo(s) subido(s) · 10:05" << "3 archivo(s) subido(s) · 10:05"
                                 << "cloud_done" << Tono::Verde;
        QTest::newRow("error") << true << "Error: Sin conexión (2 pendiente(s))" << "Error: Sin conexión (2 pendiente(s))"
                               << "sync_problem" << Tono::Error;
    }
    void formaDelChip()
    {
        QFETCH(bool, activo);
        QFETCH(QString, situacion);
        QFETCH(QString, etiqueta);
        QFETCH(QString, icono);
        QFETCH(Tono, tono);
        // The parentheses keep the commas of the brace list from splitting the macro arguments.
        QCOMPARE(EstadoSync::forma(activo, situacion), (FormaChip{etiqueta, icono, tono}));
    }

    // Limits on both sides: 300 files with exactly 2 GiB need no question, while 301 files or
    // 2147483649 bytes do. A size of 1536 shows as "1.5 KB", and from 20000 files the count reads
    // "más de 20.000".
    void confirmacion_data()
    {
        QTest::addColumn<qint64>("archivos");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("pregunta");
        QTest::addColumn<QString>("texto");
        // Shared ending; each expected text starts with the folder, a blank line, the file count
        // and the size.
        const QString cola = "). Todo se subirá a «Mis archivos» y contará en el espacio de su plan.";
        QTest::newRow("300 archivos y 2 GiB") << qint64(300) << qint64(2147483648) << false << "";
        QTest::newRow("301 archivos") << qint64(301) << qint64(1536) << true
                                      << "/datos/Fotos\n\nTiene 301 archivo(s) (1.5 KB" + cola;
        QTest::newRow("2 GiB y un byte") << qint64(2) << qint64(2147483649) << true
                                         << "/datos/Fotos\n\nTiene 2 archivo(s) (2.0 GB" + cola;
        QTest::newRow("19999") << qint64(19999) << qint64(1048576) << true
                               << "/datos/Fotos\n\nTiene 19999 archivo(s) (1.0 MB" + cola;
        QTest::newRow("20000 o más") << qint64(20000) << qint64(10) << true
                                     << "/datos/Fotos\n\nTiene más de 20.000 archivo(s) (10 B" + cola;
    }
    void confirmacion()
    {
        QFETCH(qint64, archivos);
        QFETCH(qint64, bytes);
        QFETCH(bool, pregunta);
        QFETCH(QString, texto);
        const Sincronizador::Medida m{archivos, bytes};
        QCOMPARE(PanelSyncState::pideConfirmacion(m), pregunta);
        if (pregunta)
            QCOMPARE(PanelSyncState::textoConfirmacion("/datos/Fotos", m), texto);
    }

    // An empty choice is a cancelled picker and "casa" is the home folder itself, which must be
    // refused. Fotos gets 300 or 301 files, either side of the confirmation limit.
    void cambiarCarpeta_data()
    {
        QTest::addColumn<QString>("eleccion");   // "", "casa", or a folder below the test's home
        QTest::addColumn<int>("archivos");
        QTest::addColumn<bool>("confirma");
        QTest::addColumn<bool>("pregunta");
        QTest::addColumn<bool>("cambia");
        QTest::newRow("cancelado") << "" << 0 << false << false << false;
        QTest::newRow("la carpeta personal") << "casa" << 0 << false << false << false;
        QTest::newRow("300 archivos, sin pregunta") << "Fotos" << 300 << false << false << true;
        QTest::newRow("301 archivos, no") << "Fotos" << 301 << false << true << false;
        QTest::newRow("301 archivos, sí") << "Fotos" << 301 << true << true << true;
    }
    void cambiarCarpeta()
    {
        QFETCH(QString, eleccion);
        QFETCH(int, archivos);
        QFETCH(bool, confirma);
        QFETCH(bool, pregunta);
        QFETCH(bool, cambia);
        // The home path is given with a trailing slash and must still be recognised and refused.
        const QString carpeta = eleccion == "casa" ? _casa.path() + "/" : _casa.filePath(eleccion);
        if (eleccion == "Fotos")
            llenar(carpeta, archivos);
        // An empty choice leaves carpeta as init reset it, so the picker returns nothing.
        if (!eleccion.isEmpty())
            _ui.carpeta = carpeta;
        _ui.confirma = confirma;
        PanelSyncState panel;
        // Waiting on the coroutine lets the picker, the question, the saving and the notices
        // finish before the checks.
        QCoro::waitFor(panel._cambiarCarpeta());
        QCOMPARE(_ui.confirmaciones.size(), pregunta ? 1 : 0);
        if (pregunta)
            QVERIFY(_ui.confirmaciones.first().startsWith("¿Sincronizar esta carpeta?|" + carpeta + "\n\nTiene 301 archivo(s) (301 B)"));
        if (pregunta)
            QVERIFY(_ui.confirmaciones.first().endsWith("|Sí, sincronizar"));
        // sync_ruta is saved only when the change goes through.
        QCOMPARE(pref("sync_ruta"), cambia ? std::optional<QString>(carpeta) : std::nullopt);
        // The refusal notice starts with "!"; a successful change names the folder.
        if (eleccion == "casa")
            QCOMPARE(_ui.avisos, QStringList{"!Por seguridad, elija una carpeta concreta (no su carpeta personal completa ni una del sistema)."});
        else if (cambia)
            QCOMPARE(_ui.avisos, QStringList{"Carpeta sincronizada: " + carpeta});
        else
            QCOMPARE(_ui.avisos, QStringList{});
        // Without a saved folder the panel falls back to <home>/Vexo.
        QCOMPARE(panel.ruta(), cambia ? carpeta : _casa.path() + "/Vexo");
    }

    // After setCarpetaSync, that folder is the one the picker is opened on.
    void elSelectorEmpiezaEnLaCarpetaSincronizada()
    {
        PanelSyncState panel;
        QTRY_COMPARE(panel.carpetaSync(), _casa.path() + "/Vexo");
        panel.setCarpetaSync(_casa.filePath("Documentos"));
        QCoro::waitFor(panel._cambiarCarpeta());
        QCOMPARE(_ui.carpetasIniciales, QStringList{_casa.filePath("Documentos")});
    }

    // Turning the switch off removes the preference instead of storing another value.
    void elInterruptorGuardaYBorraLaPreferencia()
    {
        PanelSyncState panel;
        QCoro::waitFor(panel._cambiarSincronizacion(true));
        QVERIFY(panel.activo());
        QCOMPARE(pref("sync"), QString("1"));
        QCoro::waitFor(panel._cambiarSincronizacion(false));
        QVERIFY(!panel.activo());
        QCOMPARE(pref("sync"), std::nullopt);
    }

    // A name with "#" and "?" would become a fragment and a query if the URL were built as text.
    // Matching QUrl::fromLocalFile shows the URL is made from the local path.
    void abrirCarpetaUsaUnaDireccionFileHechaAqui()
    {
        PanelSyncState panel;
        QTRY_COMPARE(panel.carpetaSync(), _casa.path() + "/Vexo");
        QList<QUrl> abiertas;
        panel.abridor = [&](const QUrl &u) { abiertas << u; return true; };
        panel.setCarpetaSync(_casa.path() + "/Mis #fotos?");
        panel.abrirCarpeta();
        QCOMPARE(abiertas, QList<QUrl>{QUrl::fromLocalFile(_casa.path() + "/Mis #fotos?")});
        QCOMPARE(abiertas.first().scheme(), QString("file"));
    }

    // The index gives one id as a string and the other as a number. Saving sync_ruta first makes
    // activation read this index, and revision must grow so that bound views refresh.
    void losIdsSubidosSeVenDesdeLaVista()
    {
        QTemporaryDir raiz;
        escribir(raiz.filePath(".vexo/indice.json"),
                 R"({"v":2,"archivos":{"a.txt":{"id":"42","tam":1,"mod":1},"b":{"id":7,"tam":1,"mod":1}},"carpetas":{}})");
        QCoro::waitFor(Api::i().guardarPref("sync_ruta", raiz.path()));
        EstadoSync &e = EstadoSync::i();
        QVERIFY(!e.sincronizado("42"));
        const int antes = e.revision();
        QCoro::waitFor(activarSincronizacion());
        // Retried because the ids show only once activation has loaded the index.
        QTRY_VERIFY(e.sincronizado("42"));
        QVERIFY(e.sincronizado("7")); // a number is taken in its text form
        QVERIFY(!e.sincronizado("43"));
        QVERIFY(e.revision() > antes);
        QCoro::waitFor(desactivarSincronizacion(true));
        QVERIFY(!e.sincronizado("42")); // with the sync off nothing is marked
    }

    // alCerrarPanel counts closes in cierres. After activation the empty default folder ends its
    // first pass up to date, shown with a green label no wider than 150.
    void elChipYElPanelSiguenElEstado()
    {
        QQmlEngine engine;
        registrarVexo(&engine);
        QQmlComponent comp(&engine);
        comp.setData("import QtQuick\nimport Vexo\nWindow { width: 600; height: 500; visible: true\n"
                     "property int cierres: 0\n"
                     "ChipSync { objectName: 'chip'; alCerrarPanel: function() { cierres++ } } }",
                     QUrl("qrc:/prueba.qml"));
        // Declared after engine, so the created objects are destroyed before the engine.
        std::unique_ptr<QObject> raiz(comp.create());
        QVERIFY2(raiz, qPrintable(comp.errorString()));
        auto *chip = raiz->findChild<QQuickItem *>("chip");
        QVERIFY(chip);
        auto *etiqueta = chip->findChild<QQuickItem *>("etiquetaChip");
        auto *icono = chip->findChild<QQuickItem *>("iconoChip");
        QCOMPARE(etiqueta->property("text").toString(), QString("Carpeta Vexo"));
        QCOMPARE(icono->property("nombre").toString(), QString("cloud_off"));

        QCoro::waitFor(activarSincronizacion());
        QTRY_VERIFY(etiqueta->property("text").toString().startsWith("Al día · "));
        QCOMPARE(icono->property("nombre").toString(), QString("cloud_done"));
        QCOMPARE(etiqueta->property("color").value<QColor>(), QColor("#16A34A"));
        QVERIFY(etiqueta->property("width").toReal() <= 150);

        // The panel: status line and buttons only while the sync is on.
        QObject *panel = chip->property("panel").value<QObject *>();
        QVERIFY(panel);
        // opened turns true only later, hence the retry.
        QMetaObject::invokeMethod(panel, "open");
        QTRY_VERIFY(panel->property("opened").toBool());
        auto *situacion = panel->findChild<QQuickItem *>("lineaSituacion");
        QVERIFY(situacion && situacion->isVisible());
        QCOMPARE(panel->findChild<QQuickItem *>("rutaPanel")->property("text").toString(), _casa.path() + "/Vexo");
        QCoro::waitFor(desactivarSincronizacion(true));
        QTRY_VERIFY(!situacion->isVisible());
        QVERIFY(!panel->findChild<QQuickItem *>("accionesPanel")->isVisible());
        QCOMPARE(etiqueta->property("text").toString(), QString("Carpeta Vexo"));
        QMetaObject::invokeMethod(panel, "close");
        // Closing the panel must call alCerrarPanel exactly once.
        QTRY_COMPARE(raiz->property("cierres").toInt(), 1);
    }

    // A damaged index was set aside: the panel says so under the status, and
    // keeps saying it after the passes have replaced the status text.
    void elPanelDiceQueElIndiceEstabaDanado()
    {
        const QString raizSync = _casa.path() + "/Vexo";
        // A truncated index in the default folder, which activation must find damaged and set
        // aside.
        escribir(raizSync + "/.vexo/indice.json", "{\"v\":2,\"archivos\":{");
        QQmlEngine engine;
        registrarVexo(&engine);
        QQmlComponent comp(&engine);
        comp.setData("import QtQuick\nimport Vexo\nWindow { width: 400; height: 700; visible: true\n"
                     "ChipSync { objectName: 'chip' } }",
                     QUrl("qrc:/prueba.qml"));
        std::unique_ptr<QObject> raiz(comp.create());
        QVERIFY2(raiz, qPrintable(comp.errorString()));
        QObject *panel = raiz->findChild<QQuickItem *>("chip")->property("panel").value<QObject *>();
        QMetaObject::invokeMethod(panel, "open");
        auto *linea = panel->findChild<QQuickItem *>("lineaAviso");
        // Hidden while the sync is off.
        QVERIFY(linea && !linea->isVisible());

        QCoro::waitFor(activarSincronizacion());
        // Waits until the pass has replaced the status before checking the warning.
        QTRY_VERIFY(sincronizadorActivo()->situacion().startsWith("Al día · "));
        QTRY_VERIFY(linea->isVisible());
        const QString texto = panel->findChild<QQuickItem *>("avisoPanel")->property("text").toString();
        // Only the start of the set-aside name is fixed by the test.
        QVERIFY2(texto.startsWith("El índice de sincronización estaba dañado. Se guardó aparte como «.vexo/indice.danado-"),
                 qPrintable(texto));
        QCoro::waitFor(desactivarSincronizacion(true));
        QTRY_VERIFY(!linea->isVisible());
        // Removes the damaged index and its copy from the home shared by the whole test case.
        QDir(raizSync).removeRecursively();
    }
};

// With QtGui linked, QTEST_MAIN builds a QGuiApplication, which the QML windows need.
QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
