// The walk and its filters, relative keys, times, and the folder checks.
#include "sync_prueba.h"
#include "sync/recorrido.h"
#include "sync/sincronizador.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Drives the asynchronous walk returned by Sincronizador::recorrer. Each co_await on begin() or ++
// resumes the walk until the next file is ready. The loop ends when the iterator reaches end(),
// and the list keeps each file's relative key in the order the walk produced it.
QCoro::Task<QStringList> caminarTarea(QString raiz)
{
    QStringList salida;
    auto archivos = Sincronizador::recorrer(raiz);
    for (auto it = co_await archivos.begin(); it != archivos.end(); co_await ++it)
        salida << (*it).relativa;
    co_return salida;
}

// Blocks on the coroutine with QCoro::waitFor, then sorts so that comparisons don't depend on the
// order in which the walk visits folders. The sort is case-sensitive and compares code units, so
// "Docs/Sub/c.txt" comes before "Docs/b.txt" because 'S' (0x53) is below 'b' (0x62), and "Docs/…"
// comes before "a.txt".
QStringList caminar(const QString &raiz)
{
    QStringList salida = QCoro::waitFor(caminarTarea(raiz));
    salida.sort();
    return salida;
}

// A null QByteArray removes the variable. Any other value sets it, so each test controls HOME and
// USERPROFILE on its own.
void conVariables(const QByteArray &home, const QByteArray &perfil)
{
    if (home.isNull())
        qunsetenv("HOME");
    else
        qputenv("HOME", home);
    if (perfil.isNull())
        qunsetenv("USERPROFILE");
    else
        qputenv("USERPROFILE", perfil);
}
}

// Each test function may change HOME and USERPROFILE, and cleanup() puts them back afterwards.
class TestFiltros : public QObject {
    Q_OBJECT
    QByteArray _home = qgetenv("HOME");

private slots:
    // Runs after each test function: it restores the HOME that was captured at start-up and always
    // removes USERPROFILE, so no test sees another test's variables.
    void cleanup() { conVariables(_home, QByteArray()); }

    // The rows pin down the name rule. Matching ignores case ("DESKTOP.INI", "video.PART").
    // Suffixes count only at the end of the name ("x.tmp.txt" is kept). "Icon" is ignored only
    // with its trailing carriage return.
    void nombresIgnorados_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<bool>("ignorado");
        QTest::newRow(".gitignore") << ".gitignore" << true;
        QTest::newRow("carpeta .git") << ".git" << true;
        QTest::newRow("índice") << ".vexo" << true;
        QTest::newRow("bloqueo de Office") << "~$Informe.docx" << true;
        QTest::newRow("descarga a medias") << "descarga.crdownload" << true;
        QTest::newRow("DESKTOP.INI") << "DESKTOP.INI" << true;
        QTest::newRow("Thumbs.db") << "Thumbs.db" << true;
        QTest::newRow("video.PART") << "video.PART" << true;
        QTest::newRow("carpeta cache.tmp") << "cache.tmp" << true;
        QTest::newRow("Icon\\r") << "Icon\r" << true;
        // Only on Windows does a back slash separate parts; on Linux this is one plain name.
#ifdef Q_OS_WIN
        QTest::newRow("parte oculta con barra invertida") << "a\\.b\\c.txt" << true;
#else
        QTest::newRow("barra invertida dentro de un nombre") << "a\\.b\\c.txt" << false;
#endif
        QTest::newRow("informe") << "Informe.docx" << false;
        // A dot in the middle does not hide a name; the rows ignore only names that start with a
        // dot, such as ".gitignore" and ".vexo".
        QTest::newRow("punto en medio") << "a.b" << false;
        QTest::newRow("tmp en medio") << "x.tmp.txt" << false;
        QTest::newRow("Icon sin retorno") << "Icon" << false;
    }
    // Tests only the name predicate; no file is created.
    void nombresIgnorados()
    {
        QFETCH(QString, nombre);
        QFETCH(bool, ignorado);
        QCOMPARE(Sincronizador::ignorado(nombre), ignorado);
    }

    // A folder's name alone is enough only for node_modules and __pycache__. "env" needs a regular
    // file named pyvenv.cfg inside it, and a folder of that name does not count. "vendor" needs a
    // sibling composer.json, go.mod or Gemfile. Names are compared with their case, so "Vendor"
    // and "Node_modules" are walked.
    void carpetasRegenerables_data()
    {
        QTest::addColumn<QStringList>("archivos");
        QTest::addColumn<QString>("carpeta");
        QTest::addColumn<bool>("regenerable");
        QTest::newRow("node_modules") << QStringList{"p/node_modules/x.js"} << "p/node_modules" << true;
        QTest::newRow("__pycache__") << QStringList{"__pycache__/a.pyc"} << "__pycache__" << true;
        QTest::newRow("entorno virtual") << QStringList{"env/pyvenv.cfg"} << "env" << true;
        QTest::newRow("pyvenv.cfg carpeta") << QStringList{"env/pyvenv.cfg/x"} << "env" << false;
        QTest::newRow("vendor de composer") << QStringList{"w/composer.json", "w/vendor/a"} << "w/vendor" << true;
        QTest::newRow("vendor de go") << QStringList{"w/go.mod", "w/vendor/a"} << "w/vendor" << true;
        QTest::newRow("vendor de Gemfile") << QStringList{"w/Gemfile", "w/vendor/a"} << "w/vendor" << true;
        QTest::newRow("vendor suelto") << QStringList{"w/vendor/a"} << "w/vendor" << false;
        QTest::newRow("Vendor mayúscula") << QStringList{"w/go.mod", "w/Vendor/a"} << "w/Vendor" << false;
        QTest::newRow("Node_modules") << QStringList{"Node_modules/a"} << "Node_modules" << false;
    }
    // Builds the row's tree in a fresh temporary folder, then checks both the predicate and its
    // effect on a real walk.
    void carpetasRegenerables()
    {
        QFETCH(QStringList, archivos);
        QFETCH(QString, carpeta);
        QFETCH(bool, regenerable);
        QTemporaryDir d;
        for (const QString &a : archivos)
            escribir(d.filePath(a), "x");
        // regenerable() receives the absolute path of the folder, not its relative key.
        QCOMPARE(Sincronizador::regenerable(d.filePath(carpeta)), regenerable);
        // The walk leaves the folder out exactly when it is regenerable.
        const bool caminada = caminar(d.path()).filter(QRegularExpression("^" + QRegularExpression::escape(carpeta) + "/")).size() > 0;
        QCOMPARE(caminada, !regenerable);
    }

    // Two symbolic links point outside the root, one at a file and one at a folder. The expected
    // list has neither, nothing under .git or cache.tmp, and not the "~$" lock file.
    void elRecorridoNoSigueEnlacesNiEntraEnLoIgnorado()
    {
        QTemporaryDir d, fuera;
        escribir(d.filePath("a.txt"), "a");
        escribir(d.filePath("Docs/b.txt"), "b");
        escribir(d.filePath("Docs/Sub/c.txt"), "c");
        escribir(d.filePath(".git/config"), "g");
        escribir(d.filePath("cache.tmp/d.txt"), "d");
        escribir(d.filePath("~$bloqueo.docx"), "x");
        escribir(fuera.filePath("secreto.txt"), "s");
        escribir(fuera.filePath("dentro/otro.txt"), "o");
        QVERIFY(QFile::link(fuera.filePath("secreto.txt"), d.filePath("enlace.txt")));
        QVERIFY(QFile::link(fuera.filePath("dentro"), d.filePath("enlaceCarpeta")));
        // Worked order: after sorting, "Docs/Sub/c.txt" < "Docs/b.txt" < "a.txt", as traced in
        // caminar.
        QCOMPARE(caminar(d.path()), (QStringList{"Docs/Sub/c.txt", "Docs/b.txt", "a.txt"}));
    }

    void unaCarpetaIlegibleNoDetieneElRecorrido()
    {
        // Permission bits don't stop the superuser, so the closed folder would still be read and
        // the expectation would not hold.
        if (::geteuid() == 0)
            QSKIP("root lee cualquier carpeta");
        QTemporaryDir d;
        escribir(d.filePath("cerrada/x.txt"), "x");
        escribir(d.filePath("abierta/y.txt"), "y");
        // Mode 0 removes read and search rights, so the walk cannot list "cerrada". The test
        // expects the walk to skip that folder and still return the file in "abierta".
        QVERIFY(::chmod(QFile::encodeName(d.filePath("cerrada")).constData(), 0) == 0);
        QCOMPARE(caminar(d.path()), QStringList{"abierta/y.txt"});
        ::chmod(QFile::encodeName(d.filePath("cerrada")).constData(), 0755);
    }

    void laRaizQueNoExisteNoDaNada()
    {
        QTemporaryDir d;
        // A missing root gives an empty walk rather than an error or an exception.
        QCOMPARE(caminar(d.filePath("no-existe")), QStringList());
    }

    // The rows are seconds and nanoseconds, and ms is the floor of their sum in milliseconds. For
    // example, -2 s + 998500000 ns = -1.0015 s = -1001.5 ms, whose floor is -1002. Likewise -1 s +
    // 999999000 ns = -0.001 ms, whose floor is -1, not 0. 1700000000 s + 123999999 ns gives …123,
    // not …124.
    void milisegundosRedondeanHaciaAbajo_data()
    {
        QTest::addColumn<qint64>("segundos");
        QTest::addColumn<qint64>("nanos");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("después de 1970") << qint64(1700000000) << qint64(123999999) << qint64(1700000000123);
        QTest::newRow("exacto") << qint64(1700000000) << qint64(5000000) << qint64(1700000000005);
        QTest::newRow("antes de 1970, fracción") << qint64(-2) << qint64(998500000) << qint64(-1002);
        QTest::newRow("antes de 1970, microsegundo") << qint64(-1) << qint64(999999000) << qint64(-1);
        QTest::newRow("antes de 1970, exacto") << qint64(-5) << qint64(0) << qint64(-5000);
    }
    void milisegundosRedondeanHaciaAbajo()
    {
        QFETCH(qint64, segundos);
        QFETCH(qint64, nanos);
        QFETCH(qint64, ms);
        QTemporaryDir d;
        escribir(d.filePath("f.txt"), "x");
        fijarHora(d.filePath("f.txt"), segundos, nanos);
        // Uses the synchronous Recorrido directly. With a single file in the root, the first
        // siguiente() must return it.
        Recorrido r(d.path());
        ArchivoVisto a;
        QVERIFY(r.siguiente(a));
        QCOMPARE(milisegundosDe(a.modUs), ms);
    }

    // HOME is set to "/home/ana/" with a trailing slash, yet "/home/ana" and "/home/ana/" are both
    // refused. Drive roots, "C:\Users" and system tops such as "/etc/", "/tmp" and "/Library" are
    // refused. Folders below them, such as "/tmp/x", "/usr/local" and "/home/ana/Documentos", are
    // allowed, and so is "c:\windows".
    void rutaProhibida_data()
    {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<bool>("prohibida");
        QTest::newRow("vacía") << "" << true;
        QTest::newRow("raíz") << "/" << true;
        QTest::newRow("raíz doble") << "//" << true;
        QTest::newRow("C:\\") << "C:\\" << true;
        QTest::newRow("D:") << "D:" << true;
        QTest::newRow("C:\\Users") << "C:\\Users" << true;
        QTest::newRow("C:\\Users\\") << "C:\\Users\\" << true;
        QTest::newRow("c:\\windows") << "c:\\windows" << false;
        QTest::newRow("casa") << "/home/ana" << true;
        QTest::newRow("casa con barra") << "/home/ana/" << true;
        QTest::newRow("Documentos") << "/home/ana/Documentos" << false;
        QTest::newRow("/home") << "/home" << true;
        QTest::newRow("/etc/") << "/etc/" << true;
        QTest::newRow("/tmp") << "/tmp" << true;
        QTest::newRow("/tmp/x") << "/tmp/x" << false;
        QTest::newRow("/Users") << "/Users" << true;
        QTest::newRow("/usr/local") << "/usr/local" << false;
        QTest::newRow("/Library") << "/Library" << true;
    }
    void rutaProhibida()
    {
        QFETCH(QString, ruta);
        QFETCH(bool, prohibida);
        // USERPROFILE is removed so that only HOME decides which folder counts as home.
        conVariables("/home/ana/", QByteArray());
        QCOMPARE(Sincronizador::rutaProhibida(ruta), prohibida);
    }

    // With HOME unset, the home comes from USERPROFILE. "/home/ana" is then allowed, which shows
    // that in the other rows it was refused because of HOME.
    void laCasaSaleDeUSERPROFILESinHOME()
    {
        conVariables(QByteArray(), "C:\\Users\\ana");
        QVERIFY(Sincronizador::rutaProhibida("C:\\Users\\ana"));
        QVERIFY(!Sincronizador::rutaProhibida("/home/ana"));
    }

    // HOME wins over USERPROFILE. USERPROFILE is used only when HOME is missing. With neither
    // variable set, the default is the relative "./Vexo".
    void carpetaPorDefecto_data()
    {
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("perfil");
        QTest::addColumn<QString>("ruta");
        QTest::newRow("HOME") << QByteArray("/home/ana") << QByteArray("C:\\Users\\ana") << "/home/ana/Vexo";
        QTest::newRow("USERPROFILE") << QByteArray() << QByteArray("/perfil") << "/perfil/Vexo";
        QTest::newRow("ninguna") << QByteArray() << QByteArray() << "./Vexo";
    }
    void carpetaPorDefecto()
    {
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, perfil);
        QFETCH(QString, ruta);
        conVariables(home, perfil);
        QCOMPARE(Sincronizador::porDefecto(), ruta);
    }

    // Only the empty file and reciente.txt count, because the hidden file and the file under
    // node_modules are skipped: 2 files, 0 + 5 = 5 bytes.
    void medirCuentaVaciosYRecientesYParaEn20000()
    {
        QTemporaryDir d;
        escribir(d.filePath("vacío.txt"), "");
        escribir(d.filePath("reciente.txt"), "12345", double(QDateTime::currentSecsSinceEpoch()));
        escribir(d.filePath(".oculto"), "zzz");
        escribir(d.filePath("node_modules/m.js"), "zzz");
        auto m = QCoro::waitFor(Sincronizador::medir(d.path()));
        QCOMPARE(m.archivos, 2);
        QCOMPARE(m.bytes, 5);

        // Past the cap: 20000 files and the bytes of those 20000 only.
        QTemporaryDir grande;
        // The large folder holds 20010 files of three bytes each, ten more than the cap. The
        // expected 20000 files and 20000 × 3 = 60000 bytes show that both the file count and the
        // byte total stop at the cap.
        const QByteArray tres("abc");
        for (int k = 0; k < 20010; ++k) {
            // The QFile is destroyed at the end of each pass, which closes it, so only one file is
            // open at a time.
            QFile f(grande.filePath(QString::number(k)));
            f.open(QIODevice::WriteOnly);
            f.write(tres);
        }
        m = QCoro::waitFor(Sincronizador::medir(grande.path()));
        QCOMPARE(m.archivos, 20000);
        QCOMPARE(m.bytes, 60000);
    }
};

QTEST_GUILESS_MAIN(TestFiltros)
#include "tst_filtros.moc"
