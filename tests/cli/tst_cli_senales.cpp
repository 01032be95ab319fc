// vexo-cli told to stop by SIGINT or SIGTERM while the service keeps it
// waiting: it ends within a few seconds with the shell's code for the signal,
// and the sync's index on disk keeps what was recorded before.

#include "responder.h"
#include "sync/indice.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// One Responder and one temporary home serve every test here. initTestCase signs in once, and the
// session stored in casa lets the later commands run signed in. The responder answers inside this
// process, so every wait has to keep the event loop turning.
class TstCliSenales : public QObject {
    Q_OBJECT
    Responder srv;
    // HOME for each launched vexo-cli. It keeps the session stored by initTestCase from one test
    // to the next.
    QTemporaryDir casa;

    // HOME and both XDG folders point into casa, so the CLI stores its session there and not in
    // the user's own folders. The session bus address is replaced, so the user's bus is not
    // reached. --url-base and the responder's address always come before the test's own arguments.
    void arrancar(QProcess &p, const QStringList &args)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("HOME"), casa.path());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), casa.filePath(QStringLiteral(".config")));
        e.insert(QStringLiteral("XDG_DATA_HOME"), casa.filePath(QStringLiteral(".local/share")));
        e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(VEXO_CLI_BIN), QStringList{QStringLiteral("--url-base"), srv.base()} + args);
    }

    // Waits with the event loop running (the responder lives in this process).
    template <typename F>
    static bool esperarQue(F &&condicion, int ms)
    {
        // qWait handles events while it sleeps, so the responder keeps accepting and answering
        // during the poll. The condition is checked once more after the deadline, so a change on
        // the last tick still counts.
        QDeadlineTimer limite(ms);
        while (!condicion() && !limite.hasExpired())
            QTest::qWait(20);
        return condicion();
    }

    static bool termino(QProcess &p, int ms)
    {
        return esperarQue([&p] { return p.state() == QProcess::NotRunning; }, ms);
    }

    // The process ended by itself with the signal's code, and said so.
    static void terminoPorLaSenal(QProcess &p, int senal)
    {
        ::kill(pid_t(p.processId()), senal);
        // NormalExit means the CLI caught the signal and exited by itself, not that the signal
        // killed it. The code follows the shell's rule: SIGINT (2) gives 130 and SIGTERM (15)
        // gives 143. The "Sin conexión" check makes sure the interruption is not reported as a
        // connection failure.
        QVERIFY2(termino(p, 10000), "vexo-cli still runs 10 s after the signal");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 128 + senal);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("Interrumpido.")), qPrintable(err));
        QVERIFY2(!err.contains(QStringLiteral("Sin conexión")), qPrintable(err));
    }

    // Requests to the path are still recorded, so pedidosA sees them, but none is answered. This
    // replaces any reply scripted earlier for the path.
    void colgar(const QByteArray &ruta)
    {
        RespuestaGuion r;
        r.colgar = true;
        srv.siempre(ruta, r);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The password goes in on stdin, and closing the channel makes it the only line of input.
        // The 30 s limit covers starting the CLI.
        srv.siempre("/api/auth/login", 200, R"({"token":"t0k","user":{"name":"Ana"}})");
        srv.siempre("/api/user", 200, R"({"id":"1"})");
        QProcess p;
        arrancar(p, {QStringLiteral("ingresar"), QStringLiteral("ana@vexo.test")});
        p.write("clave\n");
        p.closeWriteChannel();
        QVERIFY(termino(p, 30000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    }
    void init()
    {
        // Scripted replies outlast each test, but the hook and the recorded requests do not. As a
        // result, pedidosA only sees requests from the running test.
        srv.alPedir = nullptr;
        srv.pedidos.clear();
    }

    // A request the service never answers, in the one-shot commands.
    void ordenColgadaTerminaConLaSenal_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("ruta");
        QTest::addColumn<int>("senal");
        // The subir row uploads the CLI binary itself, a file sure to exist. The ingresar row
        // hangs the login path.
        QTest::newRow("listar, SIGINT") << QStringList{"listar"} << QByteArray("/api/files") << SIGINT;
        QTest::newRow("listar, SIGTERM") << QStringList{"listar"} << QByteArray("/api/files") << SIGTERM;
        QTest::newRow("subir, SIGTERM") << QStringList{"subir", QStringLiteral(VEXO_CLI_BIN)} << QByteArray("/api/files/upload") << SIGTERM;
        QTest::newRow("ingresar, SIGINT") << QStringList{"ingresar", "ana@vexo.test"} << QByteArray("/api/auth/login") << SIGINT;
    }
    void ordenColgadaTerminaConLaSenal()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, ruta);
        QFETCH(int, senal);
        colgar(ruta);
        QProcess p;
        arrancar(p, args);
        p.write("clave\n");
        // Waiting for the hung request makes the signal arrive while the CLI waits on the service,
        // not before the CLI has sent anything.
        QVERIFY(esperarQue([&] { return !srv.pedidosA(ruta).isEmpty(); }, 30000));
        terminoPorLaSenal(p, senal);
        if (QTest::currentTestFailed())
            return;
        // A normal answer replaces the hang, so later tests that reach this path get a reply.
        srv.siempre(ruta, 200, "[]");
    }

    // Six files; the service takes two and then stops answering. The signal ends
    // the pass with its uploads in flight, and the index holds the two.
    void sincronizarInterrumpidoGuardaLoRegistrado_data()
    {
        QTest::addColumn<bool>("vigilando");
        QTest::addColumn<int>("senal");
        QTest::newRow("vigilando, SIGTERM") << true << SIGTERM;
        QTest::newRow("una vez, SIGINT") << false << SIGINT;
    }
    void sincronizarInterrumpidoGuardaLoRegistrado()
    {
        QFETCH(bool, vigilando);
        QFETCH(int, senal);
        QTemporaryDir d;
        const QDateTime antes = QDateTime::currentDateTimeUtc().addSecs(-3600);
        for (int k = 0; k < 6; ++k) {
            QFile f(d.filePath(QStringLiteral("f%1.txt").arg(k)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("contenido");
            QVERIFY(f.setFileTime(antes, QFileDevice::FileModificationTime));
        }
        // An empty listing makes all six files new to the service, so each one is uploaded.
        srv.siempre("/api/files", 200, "[]");
        int subidas = 0;
        // The hook runs before the reply is looked up, so a new script already applies to the
        // request that triggered it. The first two uploads get ids s1 and s2. From the third
        // upload on, the path hangs.
        srv.alPedir = [this, &subidas](const PedidoGrabado &p) {
            if (p.ruta() != "/api/files/upload")
                return;
            if (++subidas <= 2)
                srv.siempre("/api/files/upload", 200, "{\"id\":\"s" + QByteArray::number(subidas) + "\"}");
            else
                colgar("/api/files/upload");
        };

        QProcess p;
        QStringList args{QStringLiteral("sincronizar"), d.path()};
        // The option goes right after the command, giving sincronizar --una-vez <folder>.
        if (!vigilando)
            args.insert(1, QStringLiteral("--una-vez"));
        arrancar(p, args);
        // Two answered and recorded, then each of the three workers waiting.
        QVERIFY2(esperarQue([&] { return subidas >= 5; }, 30000), qPrintable(QString::number(subidas)));
        terminoPorLaSenal(p, senal);
        if (QTest::currentTestFailed())
            return;

        const QStringList lineas = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // value() gives an empty string when there are no lines, so an empty output fails the
        // comparison instead of reading out of range.
        QCOMPARE(lineas.value(lineas.size() - 1), QStringLiteral("Detenido"));
        QFile f(d.filePath(QStringLiteral(".vexo/indice.json")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The index inside the synced folder must list exactly the two answered uploads and none
        // of the hung ones.
        const IndiceSync indice = IndiceSync::leer(f.readAll());
        QCOMPARE(indice.archivos.size(), qsizetype(2));
        // Exactly five means no further upload was sent after the wait, including while the CLI
        // was shutting down.
        QCOMPARE(subidas, 5);
    }
};

QTEST_GUILESS_MAIN(TstCliSenales)
#include "tst_cli_senales.moc"
