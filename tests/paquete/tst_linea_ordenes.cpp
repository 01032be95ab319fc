// vexo and vexo-cli as command-line programs: --help and --version on standard
// output with exit 0, errors on standard error with a non-zero exit and the
// usage only when the command was written wrong, and the progress line of
// `vexo-cli subir` only on a terminal.

#include "servicio_local.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Result of one child run: exit code and both streams decoded as UTF-8; the code stays -1 only if
// nothing sets it.
struct Salida {
    int codigo = -1;
    QString out;
    QString err;
};
}

// Qt Test runs the private slots in declaration order, and this class depends on it: the usage
// rows run before `ingresar` creates a session in the shared temporary HOME, and the upload slots
// need the service that `ingresar` started.
class TstLineaOrdenes : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    // Created in `ingresar`, not in an init slot, so each upload slot first checks that it exists.
    std::unique_ptr<ServicioLocal> servicio;

    // Builds the environment for every child process. HOME points at the temporary directory, so
    // any session or settings the programs write stay there. The XDG variables are removed so that
    // XDG paths are derived from HOME. The bus and display variables are removed so a child cannot
    // reach the desktop session.
    QProcessEnvironment entorno() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // Runs a program to completion and returns its exit code and both streams. `entrada` goes to
    // standard input, and the channel is then closed so that a reader sees end of input. The call
    // waits up to 60 s and kills the child after that.
    Salida correr(const QString &programa, const QStringList &args, const QByteArray &entrada = {})
    {
        QProcess p;
        p.setProcessEnvironment(entorno());
        p.start(programa, args);
        p.write(entrada);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            p.kill();
        // Both streams are read only after the child exits, so the captured text is complete.
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // Runs vexo-cli on a pseudo-terminal; what it shows on either stream.
    QString enTerminal(const QStringList &args, const QString &term)
    {
        // Builds one shell command for `script -c`. Each argument is wrapped in single quotes so
        // that paths survive the shell's word splitting.
        QString orden = QStringLiteral(VEXO_CLI_BIN);
        for (const QString &a : args)
            orden += QStringLiteral(" '") + a + QLatin1Char('\'');
        QProcess p;
        QProcessEnvironment env = entorno();
        // TERM is set for each call so that a test can choose between a terminal that can rewrite
        // lines ("xterm") and one that cannot ("dumb").
        env.insert(QStringLiteral("TERM"), term);
        p.setProcessEnvironment(env);
        // `script` gives vexo-cli a pseudo-terminal: -q suppresses its own messages, -e returns
        // the child's exit status, and /dev/null discards the typescript. The child's stdout and
        // stderr both reach the terminal, and script copies that to its own stdout, so the two
        // streams arrive merged.
        p.start(QStringLiteral("script"), {QStringLiteral("-qec"), orden, QStringLiteral("/dev/null")});
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            p.kill();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Returns a file of exactly `bytes` bytes in HOME. The size is part of the name, so 6 * 1024 *
    // 1024 gives grande-6291456.bin, and a second call with the same size reuses the file.
    QString archivoDe(qint64 bytes)
    {
        const QString ruta = home.filePath(QStringLiteral("grande-%1.bin").arg(bytes));
        QFile f(ruta);
        // If the file already exists, or cannot be opened, the path is returned without writing
        // anything.
        if (!f.exists() && f.open(QIODevice::WriteOnly)) {
            f.resize(bytes);
            f.close();
        }
        return ruta;
    }

private Q_SLOTS:
    // One row per invocation. Exit code 0 is success, 1 is a failure while running, and 2 is a
    // badly written command. Only some of the code-2 rows expect the usage.
    void convenciones_data()
    {
        QTest::addColumn<QString>("programa");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("enSalida");  // expected in stdout ("" = stdout empty)
        QTest::addColumn<QString>("enErrores"); // expected in stderr ("" = stderr empty)
        QTest::addColumn<bool>("conUso");       // stderr shows the usage

        const QString cli = QStringLiteral(VEXO_CLI_BIN), vexo = QStringLiteral(VEXO_BIN);
        const QString version = QStringLiteral(VEXO_VERSION_TEXT);
        QTest::newRow("cli --help") << cli << QStringList{"--help"} << 0 << "Uso: vexo-cli" << "" << false;
        QTest::newRow("cli -h") << cli << QStringList{"-h"} << 0 << "  subir [--ambito" << "" << false;
        // The version must be followed by a newline, so a trailing space or a missing line end
        // fails the check.
        QTest::newRow("cli --version") << cli << QStringList{"--version"} << 0 << "vexo-cli " + version + "\n" << ""
                                       << false;
        QTest::newRow("cli orden --help") << cli << QStringList{"subir", "--help"} << 0 << "Uso: vexo-cli subir" << ""
                                          << false;
        QTest::newRow("cli sin orden") << cli << QStringList{} << 2 << "" << "Uso: vexo-cli" << true;
        QTest::newRow("cli orden desconocida") << cli << QStringList{"volar"} << 2 << "" << "Orden desconocida: volar"
                                               << true;
        // Exit code 2 but no usage: the command itself is well formed, so only the value is
        // reported.
        QTest::newRow("cli ámbito desconocido")
            << cli << QStringList{"listar", "--ambito", "marte"} << 2 << "" << "Ámbito desconocido: marte" << false;
        // This row passes only because the slot runs before `ingresar` stores a session under the
        // same HOME.
        QTest::newRow("cli sin sesión") << cli << QStringList{"quien"} << 1 << "" << "No hay una sesión iniciada." << false;
        // The http base URL is rejected as misuse with exit code 2.
        QTest::newRow("cli servicio no https")
            << cli << QStringList{"--url-base", "http://ejemplo.com", "quien"} << 2 << "" << "debe usar https" << false;
        QTest::newRow("vexo --help") << vexo << QStringList{"--help"} << 0 << "Uso: vexo [--oculta]" << "" << false;
        QTest::newRow("vexo -h") << vexo << QStringList{"-h"} << 0 << "--oculta" << "" << false;
        QTest::newRow("vexo --version") << vexo << QStringList{"--version"} << 0 << "vexo " + version + "\n" << ""
                                        << false;
    }

    // An empty expected text means the stream must be empty; any other text only has to appear in
    // it. Every row also checks that "Uso:" appears on stderr exactly when `conUso` is set.
    void convenciones()
    {
        QFETCH(QString, programa);
        QFETCH(QStringList, args);
        QFETCH(int, codigo);
        QFETCH(QString, enSalida);
        QFETCH(QString, enErrores);
        QFETCH(bool, conUso);
        const Salida s = correr(programa, args);
        QCOMPARE(s.codigo, codigo);
        if (enSalida.isEmpty())
            QVERIFY2(s.out.isEmpty(), qPrintable(s.out));
        else
            QVERIFY2(s.out.contains(enSalida), qPrintable(s.out));
        if (enErrores.isEmpty())
            QVERIFY2(s.err.isEmpty(), qPrintable(s.err));
        else
            QVERIFY2(s.err.contains(enErrores), qPrintable(s.err));
        QCOMPARE(s.err.contains(QStringLiteral("Uso:")), conUso);
    }

    // Starts the local service and signs in through vexo-cli. The password goes to standard input,
    // ending in a newline. The session is stored under the temporary HOME for the later slots.
    void ingresar()
    {
        servicio = std::make_unique<ServicioLocal>(QStringLiteral(VEXO_SERVICIO_BIN));
        QVERIFY2(!servicio->base().isEmpty(), "vexo-servicio did not start");
        const Salida s = correr(QStringLiteral(VEXO_CLI_BIN),
                                {"--url-base", servicio->base(), "ingresar", "ana@vexo.test"}, "vexo-demo-1\n");
        QCOMPARE(s.codigo, 0);
    }

    // A missing file is a failure of a well-formed command, so the expected result is exit code 1,
    // an error prefixed with the file name, and no usage.
    void subirUnArchivoQueNoEstaFallaSinUso()
    {
        QVERIFY(servicio);
        const Salida s = correr(QStringLiteral(VEXO_CLI_BIN),
                                {"--url-base", servicio->base(), "subir", home.filePath("no-existe.txt")});
        QCOMPARE(s.codigo, 1);
        QVERIFY(s.out.isEmpty());
        QVERIFY2(s.err.contains(QStringLiteral("no-existe.txt: ")), qPrintable(s.err));
        QVERIFY(!s.err.contains(QStringLiteral("Uso:")));
    }

    // The same 6 MiB upload is run three ways. Through a pipe, it must give one stdout line and an
    // empty stderr. On "xterm", the progress line must reach 100 %. On "dumb", there must be no
    // progress but the output must not be empty.
    void subirGrandeMuestraElAvanceSoloEnUnTerminal()
    {
        QVERIFY(servicio);
        const QString grande = archivoDe(6 * 1024 * 1024);
        const QStringList args{"--url-base", servicio->base(), "subir", grande};

        // A pipe: only the new item's id, nothing on standard error.
        const Salida s = correr(QStringLiteral(VEXO_CLI_BIN), args);
        QCOMPARE(s.codigo, 0);
        QVERIFY2(s.err.isEmpty(), qPrintable(s.err));
        // Exactly one newline, so the new item's id is the only output.
        QCOMPARE(s.out.count(QLatin1Char('\n')), 1);

        // A terminal: the line of the file, rewritten in place up to 100 %.
        const QString terminal = enTerminal(args, QStringLiteral("xterm"));
        // 6291456 bytes must be shown as "6.0 MB", which means the units are counted in 1024s.
        QVERIFY2(terminal.contains(QStringLiteral("grande-6291456.bin: 100 % (6.0 MB de 6.0 MB)")), qPrintable(terminal));
        // A carriage return shows that the line was rewritten in place instead of printed again.
        QVERIFY(terminal.contains(QLatin1Char('\r')));

        // A terminal that cannot rewrite lines: no progress.
        const QString tonto = enTerminal(args, QStringLiteral("dumb"));
        QVERIFY2(!tonto.contains(QLatin1Char('%')), qPrintable(tonto));
        QVERIFY(!tonto.trimmed().isEmpty());
    }

    // The 64 KiB file (65536 bytes) uploads on a capable terminal with no '%' at all, so progress
    // only appears for files somewhere between this size and the 6 MiB one.
    void subirPequenoNoMuestraAvance()
    {
        QVERIFY(servicio);
        const QString pequeno = archivoDe(64 * 1024);
        const QString terminal = enTerminal({"--url-base", servicio->base(), "subir", pequeno}, QStringLiteral("xterm"));
        QVERIFY2(!terminal.contains(QLatin1Char('%')), qPrintable(terminal));
    }
};

// Tests run under a non-GUI application, since the children are separate processes.
QTEST_GUILESS_MAIN(TstLineaOrdenes)
#include "tst_linea_ordenes.moc"
