// The updater against a scripted service: what it downloads, what it refuses,
// when it installs by itself and with which arguments, and what it leaves on disk.
#include "esperar.h"
#include "publicacion.h"

#include "service/almacen.h"
#include "service/api.h"
#include "update/actualizador.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Each test slot gets a fresh responder, temporary folder, memory store, Api and Actualizador from
// init(). The updater's hooks for launching, exiting, reading the sync status and the window's
// visibility are replaced by lambdas that record into the fields below. Tests can then assert on
// what the updater would have run or ended without starting a process or ending the test run.
class TestActualizador : public QObject {
    Q_OBJECT

    Publicacion firma;
    std::unique_ptr<Responder> srv;
    std::unique_ptr<QTemporaryDir> tmp;
    std::shared_ptr<AlmacenMemoria> almacen;
    // Kept alive here because Api::instalar is handed a raw pointer to it, and Api::i() is what
    // the tests call.
    std::unique_ptr<Api> api;
    std::unique_ptr<Actualizador> act;

    // What the updater did through its seams.
    QStringList arranques;   // "program|arg arg arg arg"
    // Exit codes passed to the terminar hook; each entry is one time the updater would have ended
    // the program.
    QList<int> finales;
    // Returned as the sync status; an empty string is the data rows' "sync off", and texts such as
    // "Subiendo…" or "Revisando…" are expected to hold an install back.
    QString situacion;
    bool visible = false;
    // When set, the launch hook throws, as an installer that cannot be started would.
    bool arranqueFalla = false;

    // Builds the build-9 Novedad that matches `cuerpo`: its size and its lower-case hex SHA-256,
    // with the URL defaulting to the responder's /descargas/Vexo-9.exe. For example, "instalador"
    // gives tam 10.
    Novedad novedadPara(const QByteArray &cuerpo, const QString &url = {})
    {
        Novedad n;
        n.compilacion = 9;
        n.version = QStringLiteral("1.2");
        n.url = url.isEmpty() ? srv->base() + QStringLiteral("/descargas/Vexo-9.exe") : url;
        n.tam = cuerpo.size();
        n.sha256 = QString::fromLatin1(QCryptographicHash::hash(cuerpo, QCryptographicHash::Sha256).toHex());
        return n;
    }

    void publicar(const QByteArray &cuerpo, RespuestaGuion instalador = {}) { firma.publicar(*srv, cuerpo, instalador); }

    QStringList carpetasTemporales() const
    {
        // The updater's working folders are found here only because init() points TMPDIR at tmp,
        // so they land inside this test's folder.
        return QDir(tmp->path()).entryList({QStringLiteral("vexo_act*")}, QDir::Dirs);
    }

    // The text after '|' in the last recorded launch, which is the installer's arguments joined by
    // spaces; it is empty when nothing was launched.
    QString argumentos() const { return arranques.isEmpty() ? QString() : arranques.last().section(QLatin1Char('|'), 1); }

private Q_SLOTS:
    void init()
    {
        srv = std::make_unique<Responder>();
        // Each test's own temporary folder, which is also the updater's.
        static const QString sistema = QDir::tempPath();
        // Destroying the QTemporaryDir removes the previous test's folder before the next one is
        // created.
        tmp.reset();
        tmp = std::make_unique<QTemporaryDir>(sistema + QStringLiteral("/vexo-prueba-XXXXXX"));
        // The updater creates its vexo_act folders under whatever this variable names, which lets
        // carpetasTemporales find them.
        qputenv("TMPDIR", tmp->path().toLocal8Bit());
        almacen = std::make_shared<AlmacenMemoria>();
        // The previous test's instance goes once the new one is in place.
        auto nueva = std::make_unique<Api>(srv->base(), almacen);
        Api::instalar(nueva.get());
        api = std::move(nueva);
        // The second argument enables checking; sinDisponibleNoPideNada shows that with false the
        // updater sends no request at all.
        act = std::make_unique<Actualizador>(firma.ajustes(srv->base()), true);
        act->arrancar = [this](const QString &programa, const QStringList &args) {
            if (arranqueFalla)
                throw std::runtime_error("no arranca");
            arranques << programa + QLatin1Char('|') + args.join(QLatin1Char(' '));
        };
        act->terminar = [this](int codigo) { finales << codigo; };
        act->situacionSync = [this] { return situacion; };
        act->ventanaVisible = [this] { return visible; };
        // These short limits make the stalled-response cases fail within the test's time instead
        // of hanging.
        act->limiteManifiesto = 500ms;
        act->esperaPedazo = 500ms;
        // The fields outlive each test because QTest runs every slot on this one object, so the
        // recorded calls must be cleared here.
        arranques.clear();
        finales.clear();
        situacion.clear();
        visible = false;
        arranqueFalla = false;
    }

    void descargar_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<qint64>("tam");
        QTest::addColumn<bool>("mayusculas");
        QTest::addColumn<bool>("guarda");

        // 300 KiB of 'v' plus "fin", so 307203 bytes.
        const QByteArray instalador = QByteArray(300 * 1024, 'v') + "fin";
        QTest::newRow("completa") << 200 << instalador << qint64(instalador.size()) << false << true;
        QTest::newRow("digest en mayúsculas") << 200 << instalador << qint64(instalador.size()) << true << true;
        // 4 MiB is served against a declared 1000. The last branch below then requires that no
        // more than 1000 bytes reach the disk.
        QTest::newRow("más bytes que tam") << 200 << QByteArray(4 * 1024 * 1024, 'x') << qint64(1000) << false << false;
        QTest::newRow("menos bytes que tam") << 200 << instalador << qint64(instalador.size() + 1) << false << false;
        QTest::newRow("estado 404") << 404 << QByteArray("{\"error\":\"No encontrado.\"}") << qint64(26) << false << false;
        // The redirect is not followed. Its Location points at port 1, which the responder does
        // not serve.
        QTest::newRow("redirección") << 302 << QByteArray() << qint64(1) << false << false;
    }

    void descargar()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(qint64, tam);
        QFETCH(bool, mayusculas);
        QFETCH(bool, guarda);

        RespuestaGuion r;
        r.estado = estado;
        r.cuerpo = cuerpo;
        // The Location header only matters to the 302 row; the other rows send it unused.
        r.cabeceras = {{"Location", "http://127.0.0.1:1/descargas/otro.exe"}};
        srv->siempre("/descargas/Vexo-9.exe", r);
        Novedad n = novedadPara(cuerpo);
        // Overridden after novedadPara, so the declared size can disagree with the body that is
        // served.
        n.tam = tam;
        if (mayusculas)
            n.sha256 = n.sha256.toUpper();
        const QString archivo = tmp->filePath(QStringLiteral("Vexo-9.exe"));
        // The static download with a 2-second limit yields the saved path, or nothing when the
        // response is refused.
        const std::optional<QString> hecho = esperar(Actualizador::descargar(n, archivo, 2s));
        QCOMPARE(hecho.has_value(), guarda);
        if (guarda) {
            QFile f(*hecho);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), cuerpo);
        } else if (estado != 200) {
            QVERIFY(!QFile::exists(archivo)); // nothing written before the status is known
        } else {
            QVERIFY(QFileInfo(archivo).size() <= tam); // stopped at the first piece past tam
        }
    }

    void laDireccionLlevaLaCompilacionYNingunaAutorizacion_data()
    {
        QTest::addColumn<QString>("sufijo");
        QTest::addColumn<QByteArray>("destino");
        QTest::newRow("sin consulta") << QString() << QByteArray("/descargas/Vexo-9.exe?c=9");
        QTest::newRow("con consulta") << QStringLiteral("?canal=estable") << QByteArray("/descargas/Vexo-9.exe?canal=estable&c=9");
    }

    void laDireccionLlevaLaCompilacionYNingunaAutorizacion()
    {
        QFETCH(QString, sufijo);
        QFETCH(QByteArray, destino);
        // A stored session token, so the check below proves it is not sent with the installer
        // download.
        esperar(Api::i()._guardar(QStringLiteral("TOKEN"), QStringLiteral("Ana")));
        const QByteArray cuerpo = "instalador";
        srv->siempre("/descargas/Vexo-9.exe", 200, cuerpo);
        // With an existing query the expected destination appends "&c=9"; without one it appends
        // "?c=9".
        const Novedad n = novedadPara(cuerpo, srv->base() + QStringLiteral("/descargas/Vexo-9.exe") + sufijo);
        QVERIFY(esperar(Actualizador::descargar(n, tmp->filePath(QStringLiteral("v.exe")))));
        const auto pedidos = srv->pedidosA("/descargas/Vexo-9.exe");
        QCOMPARE(pedidos.size(), 1);
        QCOMPARE(pedidos[0].destino, destino);
        // Header names are looked up in lower case.
        QVERIFY(!pedidos[0].cabeceras.contains("authorization"));
    }

    void unaDescargaDetenidaFalla_data()
    {
        QTest::addColumn<bool>("sinCabeceras");
        QTest::newRow("el cuerpo se detiene") << false;
        QTest::newRow("no llega respuesta") << true;
    }

    void unaDescargaDetenidaFalla()
    {
        QFETCH(bool, sinCabeceras);
        RespuestaGuion r;
        r.cuerpo = QByteArray(64 * 1024, 'v');
        // The body is held back (retener) while descargar is given only 300 ms. With colgar set,
        // not even the headers are sent.
        r.retener = 1000;
        r.colgar = sinCabeceras;
        srv->siempre("/descargas/Vexo-9.exe", r);
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 esperar(Actualizador::descargar(novedadPara(r.cuerpo), tmp->filePath(QStringLiteral("v.exe")), 300ms)));
    }

    void unaConexionRechazadaFalla()
    {
        // Port 1 on loopback, where no server listens, so the connection is refused.
        Novedad n = novedadPara("x", QStringLiteral("http://127.0.0.1:1/descargas/Vexo-9.exe"));
        QVERIFY_THROWS_EXCEPTION(std::exception, esperar(Actualizador::descargar(n, tmp->filePath(QStringLiteral("v.exe")))));
    }

    void oculto_revisarDescargaVerificaEInstala()
    {
        const QByteArray cuerpo = "#!/bin/sh\n" + QByteArray(100000, '#');
        publicar(cuerpo);
        esperar(act->revisar());

        // Both manifest files were fetched with the same "t".
        const auto m = srv->pedidosA("/descargas/version.json");
        const auto f = srv->pedidosA("/descargas/version.json.sig");
        QCOMPARE(m.size(), 1);
        QCOMPARE(f.size(), 1);
        QVERIFY(m[0].destino.startsWith("/descargas/version.json?t="));
        // The query part of the two request paths, from '?' on, must be identical.
        QCOMPARE(m[0].destino.mid(m[0].destino.indexOf('?')), f[0].destino.mid(f[0].destino.indexOf('?')));

        QVERIFY(act->novedad());
        QCOMPARE(act->novedad()->version, QStringLiteral("1.2"));
        const QString instalador = *act->instalador();
        QCOMPARE(QFileInfo(instalador).fileName(), QStringLiteral("Vexo-9.exe"));
        QVERIFY(QFileInfo(instalador).absolutePath().startsWith(tmp->path() + QStringLiteral("/vexo_act")));
        // Hidden window, sync off: installed at once, silently, and the program ends with 0.
        QCOMPARE(arranques, QStringList{instalador + QStringLiteral("|/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /actualizar=2")});
        QCOMPARE(finales, QList<int>{0});
        // The attempted build is stored, so a later aplicarSiPuede for build 9 does nothing; see
        // the "ya intentada" row.
        QCOMPARE(esperar(Api::i().leerPref(QStringLiteral("act_intento"))), std::optional<QString>(QStringLiteral("9")));
        QVERIFY(!act->revisando());
    }

    void unaRevisionFallidaNoDejaNada_data()
    {
        QTest::addColumn<int>("caso");
        QTest::newRow("instalador 404") << 0;
        QTest::newRow("instalador alterado") << 1;
        QTest::newRow("instalador detenido") << 2;
        QTest::newRow("manifiesto sin respuesta") << 3;
    }

    void unaRevisionFallidaNoDejaNada()
    {
        QFETCH(int, caso);
        // The published installer: 50000 bytes of 'v'.
        const QByteArray cuerpo(50000, 'v');
        RespuestaGuion r;
        if (caso == 0) {
            r.estado = 404;
            r.cuerpo = "{}";
        } else if (caso == 1) {
            // Only the first byte differs, so the size matches and only the digest gives it away.
            r.cuerpo = QByteArray(cuerpo).replace(0, 1, "w");
        } else if (caso == 2) {
            r.cuerpo = cuerpo;
            r.retener = 100;
        }
        // For case 3, r.cuerpo is empty, so publicar serves the genuine installer; only the
        // manifest hangs.
        publicar(cuerpo, r);
        if (caso == 3) {
            RespuestaGuion colgado;
            colgado.colgar = true;
            srv->siempre("/descargas/version.json", colgado);
        }
        esperar(act->revisar());
        QVERIFY(!act->novedad());
        QVERIFY(!act->revisando());
        // No vexo_act folder may survive a failed check.
        QCOMPARE(carpetasTemporales(), QStringList());
        QVERIFY(arranques.isEmpty());
    }

    void sinDisponibleNoPideNada()
    {
        // A second, disabled updater with the same settings and the same responder. The request
        // list must stay empty, and no manifest may be read.
        Actualizador apagado(act->ajustes(), false);
        publicar("x");
        esperar(apagado.revisar());
        QVERIFY(srv->pedidos.isEmpty());
        QVERIFY(!apagado.novedad());
    }

    void aplicarSiPuede_data()
    {
        QTest::addColumn<QString>("situacionSync");
        QTest::addColumn<bool>("ventanaVisible");
        QTest::addColumn<QString>("intento");
        QTest::addColumn<bool>("instala");
        // Rows that install: sync off, sync up to date, or a stored attempt for build 8. Rows that
        // hold back: an upload in progress, a check in progress, a visible window, or build 9
        // already attempted.
        QTest::newRow("sync apagada, oculta") << QString() << false << QString() << true;
        QTest::newRow("sync al día") << QStringLiteral("Al día · 10:00") << false << QString() << true;
        QTest::newRow("intento de otra compilación") << QString() << false << QStringLiteral("8") << true;
        QTest::newRow("subiendo") << QStringLiteral("Subiendo 3 de 10 · informe.pdf") << false << QString() << false;
        QTest::newRow("revisando") << QStringLiteral("Revisando…") << false << QString() << false;
        QTest::newRow("ventana visible") << QString() << true << QString() << false;
        QTest::newRow("ya intentada") << QString() << false << QStringLiteral("9") << false;
    }

    void aplicarSiPuede()
    {
        QFETCH(QString, situacionSync);
        QFETCH(bool, ventanaVisible);
        QFETCH(QString, intento);
        QFETCH(bool, instala);
        publicar("instalador");
        // A hidden window would install straight after the check, as the hidden-window test shows.
        visible = true; // the check itself does not install
        esperar(act->revisar());
        QVERIFY(act->novedad());
        QVERIFY(arranques.isEmpty());

        situacion = situacionSync;
        visible = ventanaVisible;
        if (!intento.isEmpty())
            esperar(Api::i().guardarPref(QStringLiteral("act_intento"), intento));
        esperar(act->aplicarSiPuede());
        QCOMPARE(arranques.size(), instala ? 1 : 0);
        QCOMPARE(finales.size(), instala ? 1 : 0);
        if (instala) {
            QVERIFY(argumentos().endsWith(QStringLiteral("/actualizar=2")));
            // Once per build: a second chance does nothing.
            esperar(act->aplicarSiPuede());
            QCOMPARE(arranques.size(), 1);
        }
    }

    // An explicit aplicar(false) installs despite an upload in progress, a visible window and
    // build 9 already attempted, and passes /actualizar=1 instead of the automatic /actualizar=2.
    void aplicarPedidoInstalaSiempre()
    {
        publicar("instalador");
        visible = true;
        esperar(act->revisar());
        situacion = QStringLiteral("Subiendo 1 de 2 · a.txt");
        esperar(Api::i().guardarPref(QStringLiteral("act_intento"), QStringLiteral("9")));
        esperar(act->aplicar(false));
        QCOMPARE(argumentos(), QStringLiteral("/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /actualizar=1"));
        QCOMPARE(finales, QList<int>{0});
    }

    void aplicarRetiraUnInstaladorQueYaNoEs_data()
    {
        QTest::addColumn<bool>("borrado");
        QTest::newRow("borrado") << true;
        QTest::newRow("alterado") << false;
    }

    // Before launching, aplicar checks the downloaded file again. A missing or altered file means
    // no launch and no exit, and the Novedad is dropped.
    void aplicarRetiraUnInstaladorQueYaNoEs()
    {
        QFETCH(bool, borrado);
        publicar("instalador");
        visible = true;
        esperar(act->revisar());
        const QString archivo = *act->instalador();
        if (borrado) {
            QVERIFY(QFile::remove(archivo));
        } else {
            QFile f(archivo);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("INSTALADOR"); // same size, other bytes
        }
        esperar(act->aplicar(false));
        QVERIFY(arranques.isEmpty());
        QVERIFY(finales.isEmpty());
        QVERIFY(!act->novedad());
        // Withdrawn: the next check downloads it again.
        esperar(act->revisar());
        QVERIFY(act->novedad());
    }

    // A launch that throws makes aplicar fail. The program is not ended, and the Novedad stays for
    // another try.
    void unInstaladorQueNoArrancaNoTerminaElPrograma()
    {
        publicar("instalador");
        visible = true;
        esperar(act->revisar());
        arranqueFalla = true;
        QVERIFY_THROWS_EXCEPTION(std::exception, esperar(act->aplicar(false)));
        QVERIFY(finales.isEmpty());
        QVERIFY(act->novedad());
    }
};

// Runs the slots without creating a GUI application object.
QTEST_GUILESS_MAIN(TestActualizador)
#include "tst_actualizador.moc"
