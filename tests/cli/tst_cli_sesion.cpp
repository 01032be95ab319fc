// vexo-cli ingresar / quien / salir against vexo-servicio, with a private HOME.

#include "servicio_local.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// codigo stays -1 unless it is filled from the process.
struct Salida {
    int codigo = -1;
    QString out;
    QString err;
};
}

// One vexo-servicio with demo data and one HOME serve the whole class. Slots run in declaration
// order, so sinSesionQuienFalla sees an empty home, and tests that sign in also sign out. The
// lockout test uses an account the later tests don't sign in with.
class TstCliSesion : public QObject {
    Q_OBJECT
    std::unique_ptr<ServicioLocal> servicio;
    QTemporaryDir home;

    // The XDG variables are removed, not set, so the CLI falls back to its defaults under HOME;
    // almacenQueNoEsUnArchivo builds its path on that. stdin is always closed after the input, so
    // with no input a prompt reads end of file at once.
    Salida cli(const QStringList &args, const QByteArray &entrada = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // no keyring: the key goes to a private file
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VEXO_CLI_BIN), QStringList{QStringLiteral("--url-base"), servicio->base()} + args);
        p.write(entrada);
        p.closeWriteChannel();
        p.waitForFinished(30000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // Reads every file under home, including hidden files and subfolders, and joins them. Files
    // that cannot be opened are skipped.
    QByteArray todoLoGuardado()
    {
        QByteArray todo;
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                todo += f.readAll();
        }
        return todo;
    }

private Q_SLOTS:
    void initTestCase()
    {
        servicio = std::make_unique<ServicioLocal>(QStringLiteral(VEXO_SERVICIO_BIN));
        QVERIFY2(!servicio->base().isEmpty(), "vexo-servicio did not start");
    }

    void sinSesionQuienFalla()
    {
        const Salida s = cli({QStringLiteral("quien")});
        QCOMPARE(s.codigo, 1);
        QVERIFY(s.err.contains(QStringLiteral("No hay una sesión iniciada.")));
    }

    void claveEquivocada()
    {
        const Salida s = cli({QStringLiteral("ingresar"), QStringLiteral("ana@vexo.test")}, "otra\n");
        QCOMPARE(s.codigo, 1);
        QVERIFY2(s.err.contains(QStringLiteral("Correo o contraseña incorrectos.")), qPrintable(s.err));
    }

    // After repeated failures the service refuses for a while; its message is shown.
    void demasiadosIntentosMuestraElMensajeDelServicio()
    {
        // Each of the five wrong passwords fails with code 1. The sixth attempt, with another
        // password, is still refused, with the service's waiting message.
        for (int k = 0; k < 5; ++k)
            QCOMPARE(cli({QStringLiteral("ingresar"), QStringLiteral("beto@vexo.test")}, "otra\n").codigo, 1);
        const Salida s = cli({QStringLiteral("ingresar"), QStringLiteral("beto@vexo.test")}, "vexo-demo-2\n");
        QCOMPARE(s.codigo, 1);
        QVERIFY2(s.err.contains(QStringLiteral("Demasiados intentos fallidos. Intente de nuevo en ")), qPrintable(s.err));
    }

    void laClaveNoEsUnArgumento()
    {
        // A password given as an argument gets code 2, unlike the code 1 of the failed sign-ins.
        const Salida s = cli({QStringLiteral("ingresar"), QStringLiteral("ana@vexo.test"), QStringLiteral("vexo-demo-1")});
        QCOMPARE(s.codigo, 2);
    }

    void ingresarQuienSalir()
    {
        Salida s = cli({QStringLiteral("ingresar"), QStringLiteral("ana@vexo.test")}, "vexo-demo-1\n");
        QCOMPARE(s.codigo, 0);
        QVERIFY2(s.out.contains(QStringLiteral("Ana María")), qPrintable(s.out + s.err));

        s = cli({QStringLiteral("quien")});
        QCOMPARE(s.codigo, 0);
        QCOMPARE(s.out, QStringLiteral("Ana María\n"));

        // Nothing of the session is readable on disk.
        const QByteArray disco = todoLoGuardado();
        // The store must hold something, or the absence checks below would pass trivially.
        QVERIFY(!disco.isEmpty());
        QVERIFY(!disco.contains("Ana"));
        QVERIFY(!disco.contains("token"));

        s = cli({QStringLiteral("salir")});
        QCOMPARE(s.codigo, 0);
        // The final quien failing leaves home signed out for the tests that follow.
        QCOMPARE(cli({QStringLiteral("quien")}).codigo, 1);
    }

    // Something other than a store file at the store's path. A FIFO (or a
    // device) is not read, so `quien` ends at once, signed out, and signing in
    // replaces it. A folder is named as such, also when signing in writes.
    void almacenQueNoEsUnArchivo_data()
    {
        QTest::addColumn<bool>("carpeta");
        QTest::newRow("FIFO") << false;
        QTest::newRow("carpeta") << true;
    }
    void almacenQueNoEsUnArchivo()
    {
        QFETCH(bool, carpeta);
        // This is the default data folder under HOME, because cli() removes XDG_DATA_HOME.
        const QString ruta = home.path() + QStringLiteral("/.local/share/vexo/almacen.bin");
        // Clears a store left by earlier tests before the FIFO or the folder is made.
        QFile::remove(ruta);
        QVERIFY(QDir().mkpath(QFileInfo(ruta).path()));
        if (carpeta)
            QVERIFY(QDir().mkdir(ruta));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(ruta).constData(), 0600), 0);

        const Salida quien = cli({QStringLiteral("quien")});
        const Salida ingresar = cli({QStringLiteral("ingresar"), QStringLiteral("ana@vexo.test")}, "vexo-demo-1\n");
        QCOMPARE(quien.codigo, 1);
        if (carpeta) {
            // For a folder, quien's whole stderr is exactly this line, and ingresar's stderr ends
            // with it.
            const QString mensaje = QStringLiteral("Error de archivo: en lugar del almacén de la sesión hay una carpeta: ") + ruta + QLatin1Char('\n');
            QCOMPARE(quien.err, mensaje);
            QCOMPARE(ingresar.codigo, 1);
            QVERIFY2(ingresar.err.endsWith(mensaje), qPrintable(ingresar.err));
            // Removing the folder frees the path for the next row. Returning skips the FIFO
            // checks.
            QVERIFY(QDir().rmdir(ruta));
            return;
        }
        QVERIFY2(quien.err.contains(QStringLiteral("No hay una sesión iniciada.")), qPrintable(quien.err));
        // With a FIFO, signing in succeeds and quien then reads the name back, so a real store
        // replaced the FIFO.
        QCOMPARE(ingresar.codigo, 0);
        QCOMPARE(cli({QStringLiteral("quien")}).out, QStringLiteral("Ana María\n"));
        cli({QStringLiteral("salir")});
    }

    // A name with terminal escape sequences (retitle, bell) and a line break
    // reaches a plain listing escaped; --json keeps it exact.
    void nombreConControlesSeMuestraEscapado()
    {
        QCOMPARE(cli({QStringLiteral("ingresar"), QStringLiteral("carla@vexo.test")}, "vexo-demo-3\n").codigo, 0);
        QTemporaryDir local;
        // The name holds ESC ] 0 ; hola BEL, a sequence that retitles a terminal, then b, a line
        // break and c.txt.
        const QString nombre = QStringLiteral("a\x1B]0;hola\x07" "b\nc.txt");
        QFile f(local.filePath(nombre));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        Salida s = cli({QStringLiteral("subir"), f.fileName()});
        QCOMPARE(s.codigo, 0);

        s = cli({QStringLiteral("listar")});
        QCOMPARE(s.codigo, 0);
        // Each control byte becomes \x and two upper-case hex digits: ESC is \x1B, BEL is \x07,
        // the line break is \x0A. Printable characters stay as they are, and a tab comes before
        // the name.
        QVERIFY2(s.out.contains(QStringLiteral("\ta\\x1B]0;hola\\x07b\\x0Ac.txt\n")), qPrintable(s.out));
        for (const QChar c : s.out)
            QVERIFY2(c == QLatin1Char('\n') || c == QLatin1Char('\t') || c.unicode() >= 0x20, "a control character reached the terminal");

        s = cli({QStringLiteral("listar"), QStringLiteral("--json")});
        QCOMPARE(s.codigo, 0);
        bool hallado = false;
        // --json prints one object per line. Lines that are not objects give an empty name and
        // never match.
        for (const QString &linea : s.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            hallado = hallado || QJsonDocument::fromJson(linea.toUtf8()).object().value(QStringLiteral("nombre")).toString() == nombre;
        QVERIFY2(hallado, qPrintable(s.out));
        // Signing out keeps carla's session from reaching later tests.
        cli({QStringLiteral("salir")});
    }
};

QTEST_GUILESS_MAIN(TstCliSesion)
#include "tst_cli_sesion.moc"
