// vexo-cli sincronizar: signed out, killed in the middle of a first sync and
// started again, and watching until it is told to stop.
#include "sync_prueba.h"
#include "service/api.h"
#include "sync/indice.h"
#include "sync/sincronizador.h"

#include <QDateTime>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace {
// Result of one CLI run; codigo stays -1 on a timeout or an abnormal exit.
struct Salida {
    int codigo = -1;
    QStringList lineas;
    QString errores;
};
}

class TestCli : public QObject {
    Q_OBJECT
    ServicioSync _servicio;
    QTemporaryDir _casa;

    // Environment for the CLI: HOME and the XDG folders under the given home, so its session and
    // settings stay there; the D-Bus session address is set to "disabled:".
    QProcessEnvironment entorno(const QString &casa) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", casa);
        e.insert("XDG_CONFIG_HOME", casa + "/.config");
        e.insert("XDG_DATA_HOME", casa + "/.local/share");
        e.insert("XDG_CACHE_HOME", casa + "/.cache");
        e.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        return e;
    }

    // --url-base points the CLI at the service started in initTestCase(); VEXO_CLI_BIN is the CLI
    // binary the test runs.
    void arrancar(QProcess &p, const QStringList &args, const QString &casa) const
    {
        p.setProcessEnvironment(entorno(casa));
        p.start(VEXO_CLI_BIN, QStringList{"--url-base", _servicio.base()} + args);
        QVERIFY(p.waitForStarted(10000));
    }

    // Writes entrada and closes stdin, so the CLI reads the given input and then end of file.
    Salida correr(const QStringList &args, const QString &casa, const QByteArray &entrada = {}) const
    {
        QProcess p;
        arrancar(p, args, casa);
        p.write(entrada);
        p.closeWriteChannel();
        Salida s;
        // After 120 s the run counts as failed, with empty output.
        if (!p.waitForFinished(120000))
            return s;
        s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        s.lineas = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        s.errores = QString::fromUtf8(p.readAllStandardError());
        return s;
    }

    // Reads lines until one matches; false when the process ends first.
    static bool esperarLinea(QProcess &p, const QRegularExpression &patron, QStringList *vistas = nullptr)
    {
        QDeadlineTimer limite(60000);
        while (!limite.hasExpired()) {
            // Lines already buffered are read before the process state is checked, so lines
            // printed just before exit still count.
            while (p.canReadLine()) {
                const QString l = QString::fromUtf8(p.readLine()).trimmed();
                if (vistas)
                    *vistas << l;
                if (patron.match(l).hasMatch())
                    return true;
            }
            if (p.state() != QProcess::Running)
                return false;
            // Waits at most 100 ms for output, then checks the 60 s deadline again.
            p.waitForReadyRead(100);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QString motivo;
        QVERIFY2(_servicio.iniciar(&motivo), qPrintable(motivo));
        // Signs in through the CLI with the password on stdin, storing the session under _casa for
        // every later run.
        const Salida s = correr({"ingresar", "ana@vexo.test"}, _casa.path(), "vexo-demo-1\n");
        QVERIFY2(s.codigo == 0, qPrintable(s.errores));
        // This process looks at the service through its own session.
        Api::instalar(new Api(_servicio.base(), std::make_shared<AlmacenMemoria>()));
        // The test process signs in on its own to list the service's folders directly.
        QCoro::waitFor(Api::i().login("ana@vexo.test", "vexo-demo-1"));
    }

    void sinSesionFallaConUnMensaje()
    {
        QTemporaryDir otraCasa, carpeta;
        // A new home has no session: exit code 1 and a message on stderr.
        const Salida s = correr({"sincronizar", "--una-vez", carpeta.path()}, otraCasa.path());
        QCOMPARE(s.codigo, 1);
        QVERIFY2(s.errores.contains("No hay una sesión iniciada"), qPrintable(s.errores));
    }

    void muertoEnMitadDeLaPrimeraSincronizacionSigueDondeIba()
    {
        QTemporaryDir d;
        const int total = 300;
        for (int k = 0; k < total; ++k)
            escribir(d.filePath(QString("Caja%1/f%2.txt").arg(k % 3).arg(k, 3, 10, QChar('0'))), "contenido");

        QProcess p;
        arrancar(p, {"sincronizar", "--una-vez", d.path()}, _casa.path());
        // Kills the CLI once it reports an upload between 60 and 199 of 300, mid-run.
        QVERIFY(esperarLinea(p, QRegularExpression(QString("^Subiendo (1[0-9]{2}|[6-9][0-9]) de %1").arg(total))));
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(10000);

        // The index left behind loads, and holds the files saved by then.
        QFile f(d.filePath(".vexo/indice.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const IndiceSync indice = IndiceSync::leer(f.readAll());
        const int guardados = int(indice.archivos.size());
        QVERIFY2(guardados >= 50 && guardados < total, qPrintable(QString::number(guardados)));
        // Files are expected to reach the index in steps of 25, so for example 100 are saved when
        // 110 were uploaded.
        QCOMPARE(guardados % 25, 0);

        const Salida s = correr({"sincronizar", "--una-vez", d.path()}, _casa.path());
        QVERIFY2(s.codigo == 0 && !s.lineas.isEmpty(), qPrintable(s.lineas.join('\n') + s.errores));
        // The restart uploads exactly the files not saved: with 100 saved, "200 archivo(s)
        // subido(s)".
        QCOMPARE(s.lineas.last(), QString("%1 archivo(s) subido(s) · ").arg(total - guardados) + s.lineas.last().right(5));

        // A third run finds nothing left to upload.
        const Salida otra = correr({"sincronizar", "--una-vez", d.path()}, _casa.path());
        QVERIFY2(!otra.lineas.isEmpty() && otra.lineas.last().startsWith("Al día · "),
                 qPrintable(otra.lineas.join('\n') + otra.errores));

        // At the service: each folder once, every file, and as second copies only
        // the records not saved yet (at most 24) and the replies lost in flight (3).
        QStringList cajas, archivos;
        for (const VexoItem &i : QCoro::waitFor(Api::i().listar(std::nullopt))) {
            if (!i.nombre.startsWith("Caja"))
                continue;
            cajas << i.nombre;
            for (const VexoItem &a : QCoro::waitFor(Api::i().listar(i.id)))
                archivos << a.nombre;
        }
        cajas.sort();
        QCOMPARE(cajas, (QStringList{"Caja0", "Caja1", "Caja2"}));
        const int copias = int(archivos.size());
        archivos.removeDuplicates();
        QCOMPARE(int(archivos.size()), total);
        // copias − total counts second copies, which must stay within 24 + 3.
        QVERIFY2(copias - total <= 24 + 3, qPrintable(QString("%1 archivos subidos dos veces").arg(copias - total)));
    }

    // A file saved just before: the first pass leaves it for a follow-up, and
    // --una-vez waits for that follow-up instead of saying "Al día".
    // A damaged index: set aside, said on standard error, and the folder's
    // files go up again; the next run finds a sound index and says nothing.
    void unIndiceDanadoSeApartaYSeDiceEnErrores()
    {
        QTemporaryDir d;
        escribir(d.filePath("a.txt"), "abc");
        // The index is cut off mid-JSON.
        escribir(d.filePath(".vexo/indice.json"), R"({"v":2,"archivos":{"a.txt":)");
        const Salida s = correr({"sincronizar", "--una-vez", d.path()}, _casa.path());
        QCOMPARE(s.codigo, 0);
        QVERIFY2(s.errores.startsWith("El índice de sincronización estaba dañado. Se guardó aparte como «.vexo/indice.danado-"),
                 qPrintable(s.errores));
        // Hidden is needed because ".vexo" starts with a dot.
        const QStringList apartados = QDir(d.filePath(".vexo")).entryList({"indice.danado-*.json"}, QDir::Files | QDir::Hidden);
        QCOMPARE(apartados.size(), 1);
        QVERIFY(s.errores.contains(apartados.first()));
        // With its index set aside, the folder's one file is uploaded again.
        QVERIFY2(s.lineas.last().startsWith("1 archivo(s) subido(s) · "), qPrintable(s.lineas.join('\n')));

        const Salida otra = correr({"sincronizar", "--una-vez", d.path()}, _casa.path());
        QCOMPARE(otra.codigo, 0);
        // The second run writes nothing to stderr.
        QCOMPARE(otra.errores, QString());
        QVERIFY2(otra.lineas.last().startsWith("Al día · "), qPrintable(otra.lineas.join('\n')));
    }

    void unaVezTerminaConLosArchivosRecientes()
    {
        QTemporaryDir d;
        // The modification time is now, so the file counts as just saved.
        escribir(d.filePath("reciente.txt"), "recién guardado", QDateTime::currentMSecsSinceEpoch() / 1000.0);
        const Salida s = correr({"sincronizar", "--una-vez", d.path()}, _casa.path());
        QVERIFY2(s.codigo == 0 && !s.lineas.isEmpty(), qPrintable(s.lineas.join('\n') + s.errores));
        QCOMPARE(s.lineas.last(), "1 archivo(s) subido(s) · " + s.lineas.last().right(5));
        QFile f(d.filePath(".vexo/indice.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The recent file is in the index once the single run ends.
        QVERIFY(IndiceSync::leer(f.readAll()).archivos.valor("reciente.txt"));
    }

    // The folders the window refuses are refused here too, with its words.
    void carpetaProhibidaSeRechaza_data()
    {
        QTest::addColumn<QString>("carpeta");
        QTest::newRow("carpeta personal") << _casa.path();
        QTest::newRow("carpeta personal con barra") << _casa.path() + "/";
        // "/.local/.." leads back to the home folder, so the path must be resolved before it is
        // compared.
        QTest::newRow("carpeta personal por un rodeo") << _casa.path() + "/.local/..";
        QTest::newRow("raíz") << "/";
        QTest::newRow("del sistema") << "/etc";
    }
    void carpetaProhibidaSeRechaza()
    {
        QFETCH(QString, carpeta);
        const Salida s = correr({"sincronizar", "--una-vez", carpeta}, _casa.path());
        // Refused with exit code 2, the window's message, no stdout, and no ".vexo" created.
        QCOMPARE(s.codigo, 2);
        QCOMPARE(s.errores.trimmed(), Sincronizador::avisoRutaProhibida());
        QVERIFY(s.lineas.isEmpty());
        QVERIFY(!QFile::exists(QDir(carpeta).filePath(".vexo")));
    }

    void vigilaHastaQueLeDicenQuePare()
    {
        QTemporaryDir d;
        QProcess p;
        // Without --una-vez the CLI keeps watching the folder.
        arrancar(p, {"sincronizar", d.path()}, _casa.path());
        QVERIFY(esperarLinea(p, QRegularExpression("^Al día · ")));
        escribir(d.filePath("nuevo.txt"), "n");
        QVERIFY(esperarLinea(p, QRegularExpression("^1 archivo\\(s\\) subido\\(s\\) · ")));
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QStringList resto;
        // Gathers every line still buffered after the exit, so its last line can be checked.
        esperarLinea(p, QRegularExpression("^$"), &resto);
        QCOMPARE(resto.last(), QString("Detenido"));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
