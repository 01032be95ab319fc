// The log-in start entry: written while the sync is on, removed when it is
// switched off or the person signs out, and an entry the person changed is
// never touched. Everything happens under a temporary XDG_CONFIG_HOME.

#include "platform/arranque_automatico.h"
#include "service/api.h"
#include "shell/inicio_page.h"
#include "sync/ajustes_sync.h"
#include "sync/sincronizador.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

// Tests ArranqueAutomatico through the sync switches under temporary HOME and XDG_CONFIG_HOME.
// Each test starts with no entry and autostart enabled for "vexo", and cleanup switches the sync
// off without signing out.
class TstArranqueAutomatico : public QObject {
    Q_OBJECT
    QTemporaryDir casa;
    // Owns the Api currently installed, so it stays alive until the next init replaces it.
    std::unique_ptr<Api> api;
    QTemporaryDir config;
    const QString vexo = QStringLiteral("vexo");

    // Expected location of the entry inside the temporary config folder; laRutaSigueAXdgConfigHome
    // checks that the library agrees.
    QString ruta() const { return config.filePath(QStringLiteral("autostart/vexo.desktop")); }

    // Returns an empty array when the file is missing or unreadable, so a comparison with expected
    // content fails.
    QByteArray leer() const
    {
        QFile f(ruta());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Creates the autostart folder first, because the temporary config folder starts empty.
    // Truncate keeps an earlier, longer entry from leaving a tail.
    void escribir(const QByteArray &texto)
    {
        QDir().mkpath(config.filePath(QStringLiteral("autostart")));
        QFile f(ruta());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(texto);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Both variables are process-wide and set before any path is computed. HOME matters for
        // the fallback when XDG_CONFIG_HOME is unusable.
        qputenv("HOME", casa.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // Sets both default sync durations to 100 ms; the setting is shared by every test that
        // follows.
        AjustesSync::porDefecto().espera = AjustesSync::porDefecto().seguimiento = 100ms;
    }

    void init()
    {
        // Undoes any enablement change from the previous test, such as an empty program or a path
        // containing a newline.
        QFile::remove(ruta());
        ArranqueAutomatico::i().habilitar(vexo);
        // No service answers here: the engines only see an empty folder.
        // The previous test's instance goes once the new one is in place.
        auto nueva = std::make_unique<Api>(QStringLiteral("http://127.0.0.1:9"), std::make_shared<AlmacenMemoria>());
        Api::instalar(nueva.get());
        api = std::move(nueva);
    }

    // false is the expired-session switch-off, which leaves the entry in place; the next init
    // deletes the file anyway.
    void cleanup() { QCoro::waitFor(desactivarSincronizacion(false)); }

    void laRutaSigueAXdgConfigHome()
    {
        // Under the XDG Base Directory rules a relative XDG_CONFIG_HOME is ignored, so the path
        // falls back to HOME/.config.
        QCOMPARE(ArranqueAutomatico::ruta(), ruta());
        qputenv("XDG_CONFIG_HOME", "relativa");
        QCOMPARE(ArranqueAutomatico::ruta(), casa.path() + QStringLiteral("/.config/autostart/vexo.desktop"));
        // Restored at once, because the environment is shared with every later test.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    }

    void laSincronizacionPoneYQuitaLaEntrada()
    {
        QCoro::waitFor(activarSincronizacion());
        const QByteArray texto = leer();
        // TryExec names the bare program and Exec adds --oculta; the whole text is printed if the
        // check fails.
        QVERIFY2(texto.contains("\nTryExec=vexo\nExec=vexo --oculta\n"), texto.constData());
        QVERIFY(texto.startsWith("[Desktop Entry]\nType=Application\n"));
        QCOMPARE(ArranqueAutomatico::i().estado(), ArranqueAutomatico::Estado::Propia);

        // An expired session keeps the sync switched on for the next sign-in.
        QCoro::waitFor(desactivarSincronizacion(false));
        QVERIFY(QFile::exists(ruta()));

        QCoro::waitFor(activarSincronizacion());
        // true is the deliberate switch-off, which removes an entry of our own.
        QCoro::waitFor(desactivarSincronizacion(true));
        QVERIFY(!QFile::exists(ruta()));
    }

    void cerrarSesionQuitaLaEntrada()
    {
        QCoro::waitFor(activarSincronizacion());
        QVERIFY(QFile::exists(ruta()));
        QCoro::waitFor(cerrarSesion());
        QVERIFY(!sincronizadorActivo());
        QVERIFY(!QFile::exists(ruta()));
    }

    void sinHabilitarNoTocaNada()
    {
        // vexo-cli and other programs on the library never set it up.
        ArranqueAutomatico::i().habilitar(QString());
        // With no program enabled, switching the sync on writes nothing. An entry identical to
        // ours is also left alone when it is switched off.
        QCoro::waitFor(activarSincronizacion());
        QVERIFY(!QFile::exists(ruta()));
        escribir(ArranqueAutomatico::contenido(vexo).toUtf8());
        QCoro::waitFor(desactivarSincronizacion(true));
        QVERIFY(QFile::exists(ruta()));
    }

    // Every row must be treated as Ajena: disabled with Hidden or with the GNOME key, an edited
    // command, no fingerprint, or only the final newline removed. A match therefore requires the
    // exact bytes.
    void unaEntradaCambiadaSeDejaEnPaz_data()
    {
        QTest::addColumn<QByteArray>("texto");
        const QByteArray nuestra = ArranqueAutomatico::contenido(vexo).toUtf8();
        QByteArray oculta = nuestra;
        oculta.replace("Terminal=false\n", "Terminal=false\nHidden=true\n");
        QByteArray gnome = nuestra + "X-GNOME-Autostart-enabled=false\n";
        QByteArray otraOrden = nuestra;
        otraOrden.replace("Exec=vexo --oculta", "Exec=vexo --oculta --algo");
        QTest::newRow("desactivada con Hidden") << oculta;
        QTest::newRow("desactivada por el escritorio") << gnome;
        QTest::newRow("orden editada") << otraOrden;
        QTest::newRow("sin huella") << QByteArray("[Desktop Entry]\nType=Application\nName=Vexo\nExec=vexo\n");
        QTest::newRow("huella sin salto final") << nuestra.chopped(1);
    }

    void unaEntradaCambiadaSeDejaEnPaz()
    {
        QFETCH(QByteArray, texto);
        escribir(texto);
        QCOMPARE(ArranqueAutomatico::i().estado(), ArranqueAutomatico::Estado::Ajena);
        QCoro::waitFor(activarSincronizacion());
        // The bytes must stay identical through activation, deliberate switch-off and sign-out.
        QCOMPARE(leer(), texto);
        QCoro::waitFor(desactivarSincronizacion(true));
        QCOMPARE(leer(), texto);
        QCoro::waitFor(activarSincronizacion());
        QCoro::waitFor(cerrarSesion());
        QCOMPARE(leer(), texto);
    }

    // An entry made by contenido for another program path still counts as Propia, and poner
    // rewrites it for "vexo".
    void unaEntradaNuestraDeOtraUbicacionSeRenueva()
    {
        escribir(ArranqueAutomatico::contenido(QStringLiteral("/opt/viejo/vexo")).toUtf8());
        QCOMPARE(ArranqueAutomatico::i().estado(), ArranqueAutomatico::Estado::Propia);
        QVERIFY(ArranqueAutomatico::i().poner());
        QCOMPARE(leer(), ArranqueAutomatico::contenido(vexo).toUtf8());
    }

    void laOrdenDelPrograma_data()
    {
        QTest::addColumn<QString>("programa");
        QTest::addColumn<QString>("esperada");
        QTest::newRow("en el PATH") << "vexo" << "vexo --oculta";
        // An absolute path is quoted even when it contains nothing special.
        QTest::newRow("sencillo") << "/opt/vexo/vexo" << "\"/opt/vexo/vexo\" --oculta";
        QTest::newRow("espacio") << "/home/ana/mis programas/vexo" << "\"/home/ana/mis programas/vexo\" --oculta";
        // Inside the quotes " ` $ \ take a backslash, which the key's escaping doubles.
        QTest::newRow("reservados") << "/tmp/a\"b$c`d\\e%f/vexo"
                                    << "\"/tmp/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f/vexo\" --oculta";
    }

    void laOrdenDelPrograma()
    {
        QFETCH(QString, programa);
        QFETCH(QString, esperada);
        QCOMPARE(ArranqueAutomatico::orden(programa), esperada);
    }

    // programaPara gives the bare name when a PATH directory holds a link resolving to the same
    // file. Once PATH is restored it gives the full path back.
    void elVexoDelPathSeNombraSinRuta()
    {
        // The package puts a link /usr/bin/vexo to the program in its private folder.
        QTemporaryDir raiz;
        QDir().mkpath(raiz.filePath(QStringLiteral("lib/vexo")));
        QDir().mkpath(raiz.filePath(QStringLiteral("bin")));
        const QString programa = raiz.filePath(QStringLiteral("lib/vexo/vexo"));
        QFile f(programa);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Owner-only read, write and execute, so the file is an executable program for the PATH
        // lookup.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(QFile::link(QStringLiteral("../lib/vexo/vexo"), raiz.filePath(QStringLiteral("bin/vexo"))));
        const QByteArray antes = qgetenv("PATH");
        qputenv("PATH", raiz.filePath(QStringLiteral("bin")).toUtf8() + ':' + antes);
        const QString enPath = ArranqueAutomatico::programaPara(programa);
        // PATH is restored before comparing, so a failing QCOMPARE, which returns early, does not
        // leave it altered.
        qputenv("PATH", antes);
        QCOMPARE(enPath, vexo);
        QCOMPARE(ArranqueAutomatico::programaPara(programa), programa);
    }

    void unaRutaConSaltoDeLineaNoSeEscribe()
    {
        // A newline in the path would start a new key line in the entry. Enabling with such a path
        // therefore leaves autostart disabled, and poner writes no file.
        ArranqueAutomatico::i().habilitar(QStringLiteral("/tmp/x\nHidden=false/vexo"));
        QVERIFY(!ArranqueAutomatico::i().habilitada());
        QVERIFY(!ArranqueAutomatico::i().poner());
        QVERIFY(!QFile::exists(ruta()));
    }
};

QTEST_GUILESS_MAIN(TstArranqueAutomatico)
#include "tst_arranque_automatico.moc"
