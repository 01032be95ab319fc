// The protected store on disk: round trip, privacy, no clear text, damage.

#include "service/almacen.h"
#include "service/api.h"
#include "service/fallos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include "esperar.h"
#include <sys/stat.h>

namespace {
mode_t modo(const QString &ruta)
{
    struct stat st{};
    ::stat(QFile::encodeName(ruta).constData(), &st);
    return st.st_mode & 0777;
}
}

// A keyring that answers from a script: each read takes the next answer (the
// last one repeats), and "Hecho" hands over what was written.
class LlaveroGuion : public Llavero {
public:
    QList<Estado> lecturas;
    Estado alEscribir = Estado::Hecho;
    QByteArray entrada;
    int leidas = 0;
    int escritas = 0;

    QCoro::Task<Lectura> leer(int) override
    {
        ++leidas;
        Estado e = entrada.isEmpty() ? Estado::NoHay : Estado::Hecho;
        if (!lecturas.isEmpty())
            e = lecturas.size() > 1 ? lecturas.takeFirst() : lecturas.first();
        co_return Lectura{e, e == Estado::Hecho ? entrada : QByteArray()};
    }
    QCoro::Task<Estado> escribir(QByteArray datos, int) override
    {
        ++escritas;
        if (alEscribir == Estado::Hecho)
            entrada = datos;
        co_return alEscribir;
    }
};

class TstAlmacen : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString archivo() const { return dir.path() + QStringLiteral("/datos/vexo/almacen.bin"); }
    QString clave() const { return dir.path() + QStringLiteral("/config/vexo/clave"); }
    std::shared_ptr<AlmacenCifrado> abrir() const
    {
        return std::make_shared<AlmacenCifrado>(archivo(), std::make_shared<ClaveDelSistema>(clave(), nullptr));
    }

    std::shared_ptr<AlmacenCifrado> abrirCon(std::shared_ptr<Llavero> llavero) const
    {
        auto fuente = std::make_shared<ClaveDelSistema>(clave(), std::move(llavero));
        fuente->pausasMs = {1, 1, 1};
        return std::make_shared<AlmacenCifrado>(archivo(), fuente);
    }
    QByteArray bytesDe(const QString &ruta) const
    {
        QFile f(ruta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        QFile::remove(archivo());
        QFile::remove(clave());
    }

    void idaYVueltaEntreAperturas()
    {
        {
            auto a = abrir();
            esperar(a->escribir(QStringLiteral("token"), QStringLiteral("secreto-ñ-123")));
            esperar(a->escribir(QStringLiteral("pref_sync"), QStringLiteral("1")));
            esperar(a->quitar(QStringLiteral("pref_sync")));
        }
        auto b = abrir();
        QCOMPARE(esperar(b->leer(QStringLiteral("token"))), std::optional<QString>(QStringLiteral("secreto-ñ-123")));
        QCOMPARE(esperar(b->leer(QStringLiteral("pref_sync"))), std::nullopt);
        esperar(b->vaciar());
        QCOMPARE(esperar(abrir()->leer(QStringLiteral("token"))), std::nullopt);
    }

    // Every save seals with a fresh nonce, so the bytes show whether the file
    // was written: a write or removal that changes nothing leaves it alone; a
    // change, or a store gone from disk, writes it.
    void sinCambioNoSeReescribe()
    {
        auto a = abrir();
        esperar(a->escribir(QStringLiteral("persona"), QStringLiteral("7")));
        const QByteArray antes = bytesDe(archivo());
        esperar(a->escribir(QStringLiteral("persona"), QStringLiteral("7")));
        esperar(a->quitar(QStringLiteral("pref_sync")));
        QCOMPARE(bytesDe(archivo()), antes);
        esperar(a->escribir(QStringLiteral("persona"), QStringLiteral("8")));
        QVERIFY(bytesDe(archivo()) != antes);
        QVERIFY(QFile::remove(archivo()));
        esperar(a->escribir(QStringLiteral("persona"), QStringLiteral("8")));
        QCOMPARE(esperar(abrir()->leer(QStringLiteral("persona"))), std::optional<QString>(QStringLiteral("8")));
    }

    void privadoYCifrado()
    {
        auto a = abrir();
        const QString token = QStringLiteral("tok-abcdefghijklmnopqrstuvwxyz");
        esperar(a->escribir(QStringLiteral("token"), token));
        QCOMPARE(modo(archivo()), mode_t(0600));
        QCOMPARE(modo(dir.path() + QStringLiteral("/datos/vexo")), mode_t(0700));
        QCOMPARE(modo(clave()), mode_t(0600));
        QFile f(archivo());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.contains(token.toUtf8()));
        QVERIFY(!bytes.contains("token"));
        // No temporary file is left beside the store.
        QCOMPARE(QDir(dir.path() + QStringLiteral("/datos/vexo")).entryList(QDir::Files), QStringList{QStringLiteral("almacen.bin")});
    }

    void danadoSeLeeVacioYSeReemplaza_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<bool>("otraClave");
        QTest::newRow("basura") << QByteArray("no es un almacén") << false;
        QTest::newRow("vacío") << QByteArray() << false;
        QTest::newRow("truncado") << QByteArray() << false;
        QTest::newRow("otra clave") << QByteArray() << true;
    }
    void danadoSeLeeVacioYSeReemplaza()
    {
        QFETCH(QByteArray, contenido);
        QFETCH(bool, otraClave);
        esperar(abrir()->escribir(QStringLiteral("token"), QStringLiteral("t1")));
        if (otraClave) {
            QFile::remove(clave());
        } else {
            QFile f(archivo());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QByteArray todo = f.readAll();
            f.close();
            if (QByteArray(QTest::currentDataTag()) == "truncado")
                contenido = todo.left(todo.size() - 5);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(contenido);
        }
        auto a = abrir();
        QCOMPARE(esperar(a->leer(QStringLiteral("token"))), std::nullopt);
        esperar(a->escribir(QStringLiteral("nombre"), QStringLiteral("Ana")));
        QCOMPARE(esperar(abrir()->leer(QStringLiteral("nombre"))), std::optional<QString>(QStringLiteral("Ana")));
    }
    // What may stand at the store's path instead of a store file. Nothing is
    // read from a FIFO or a device (no hang, no endless read) nor from a file
    // far too big for a store: each counts as an empty store and the next
    // write replaces it. A link to a store is followed. A folder is never
    // replaced: reading and writing fail, naming it.
    void loQueNoEsUnArchivoDeAlmacen_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("enlace a /dev/zero") << "cero";
        QTest::newRow("demasiado grande") << "grande";
        QTest::newRow("enlace a un almacén") << "enlace";
        QTest::newRow("carpeta") << "carpeta";
    }
    void loQueNoEsUnArchivoDeAlmacen()
    {
        QFETCH(QString, tipo);
        esperar(abrir()->escribir(QStringLiteral("token"), QStringLiteral("t1")));
        const QString ruta = archivo();
        const QString real = dir.path() + QStringLiteral("/almacen-real.bin");
        QFile::remove(real);
        QVERIFY(QFile::rename(ruta, real));
        if (tipo == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(ruta).constData(), 0600), 0);
        } else if (tipo == QLatin1String("cero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), ruta));
        } else if (tipo == QLatin1String("grande")) {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytesDe(real));
            QVERIFY(f.resize(2 << 20));
        } else if (tipo == QLatin1String("enlace")) {
            QVERIFY(QFile::link(real, ruta));
        } else {
            QVERIFY(QDir().mkdir(ruta));
        }

        if (tipo == QLatin1String("carpeta")) {
            for (int paso = 0; paso < 2; ++paso) {
                auto a = abrir();
                try {
                    if (paso == 0)
                        esperar(a->leer(QStringLiteral("token")));
                    else
                        esperar(a->escribir(QStringLiteral("token"), QStringLiteral("t2")));
                    QFAIL("a folder in the store's place was taken for a store");
                } catch (const FalloArchivo &e) {
                    QVERIFY2(e.detalle.contains(QStringLiteral("carpeta")) && e.detalle.contains(ruta), qPrintable(e.detalle));
                }
            }
            QVERIFY(QFileInfo(ruta).isDir());
            QVERIFY(QDir().rmdir(ruta));
            return;
        }

        auto a = abrir();
        const std::optional<QString> leido = esperar(a->leer(QStringLiteral("token")));
        if (tipo == QLatin1String("enlace")) {
            QCOMPARE(leido, std::optional<QString>(QStringLiteral("t1")));
            return;
        }
        QCOMPARE(leido, std::nullopt);
        esperar(a->escribir(QStringLiteral("nombre"), QStringLiteral("Ana")));
        QVERIFY(QFileInfo(ruta).isFile() && !QFileInfo(ruta).isSymLink());
        QCOMPARE(esperar(abrir()->leer(QStringLiteral("nombre"))), std::optional<QString>(QStringLiteral("Ana")));
    }

    // A keyring that does not hand over the key (not unlocked yet after log-in,
    // prompt dismissed, gone) while a store exists: the program starts signed
    // out and neither the store nor its key is touched, so the next start,
    // with the keyring answering, finds the session and the preferences.
    void llaveroQueNoEntregaLaClaveNoTocaElAlmacen_data()
    {
        QTest::addColumn<QList<Llavero::Estado>>("respuestas");
        QTest::addColumn<int>("preguntas");
        using E = Llavero::Estado;
        QTest::newRow("ocupado") << QList<E>{E::Ocupado} << 4;
        QTest::newRow("negado") << QList<E>{E::Negado} << 1;
        QTest::newRow("sin llavero") << QList<E>{E::SinLlavero} << 1;
        QTest::newRow("entrada dañada") << QList<E>{E::Hecho} << 1;
    }
    void llaveroQueNoEntregaLaClaveNoTocaElAlmacen()
    {
        QFETCH(QList<Llavero::Estado>, respuestas);
        QFETCH(int, preguntas);
        auto llavero = std::make_shared<LlaveroGuion>();
        {
            Api api(QStringLiteral("http://127.0.0.1:1"), abrirCon(llavero));
            esperar(api.almacen().escribir(QStringLiteral("token"), QStringLiteral("tok")));
            esperar(api.guardarPref(QStringLiteral("sync"), QStringLiteral("1")));
        }
        QCOMPARE(llavero->escritas, 1);
        const QByteArray almacen = bytesDe(archivo());
        const QByteArray clave = llavero->entrada;

        auto mudo = std::make_shared<LlaveroGuion>();
        mudo->lecturas = respuestas;
        mudo->entrada = QTest::currentDataTag() == QByteArray("entrada dañada") ? QByteArray("???") : clave;
        {
            Api api(QStringLiteral("http://127.0.0.1:1"), abrirCon(mudo));
            QVERIFY_THROWS_EXCEPTION(FalloClave, esperar(api.cargarSesion()));
            QVERIFY(!api.conectado());
            QVERIFY_THROWS_EXCEPTION(FalloClave, esperar(api.guardarPref(QStringLiteral("sync"), std::nullopt)));
        }
        QCOMPARE(mudo->leidas, preguntas + 1); // start-up waits, a later call asks once
        QCOMPARE(mudo->escritas, 0);
        QVERIFY(!QFile::exists(this->clave()));
        QCOMPARE(bytesDe(archivo()), almacen);

        llavero->leidas = 0;
        Api api(QStringLiteral("http://127.0.0.1:1"), abrirCon(llavero));
        QVERIFY(esperar(api.cargarSesion()));
        QCOMPARE(esperar(api.leerPref(QStringLiteral("sync"))), std::optional<QString>(QStringLiteral("1")));
    }

    // Only "no such entry", or no store yet, lets a new key be made; a keyring
    // that is busy a moment at start-up is waited for.
    void claveNuevaSoloSiNoHayEntradaOAlmacen()
    {
        auto llavero = std::make_shared<LlaveroGuion>();
        using E = Llavero::Estado;
        // No store yet and a keyring that refuses: the key goes to the key file.
        llavero->lecturas = {E::Negado};
        esperar(abrirCon(llavero)->escribir(QStringLiteral("token"), QStringLiteral("t1")));
        QVERIFY(QFile::exists(clave()));
        QCOMPARE(llavero->escritas, 0);
        QFile::remove(clave());
        QFile::remove(archivo());

        // Busy twice, then it answers: the key it keeps opens the store.
        llavero->lecturas = {};
        esperar(abrirCon(llavero)->escribir(QStringLiteral("token"), QStringLiteral("t2")));
        QCOMPARE(llavero->escritas, 1);
        llavero->lecturas = {E::Ocupado, E::Ocupado, E::Hecho};
        QCOMPARE(esperar(abrirCon(llavero)->leer(QStringLiteral("token"))), std::optional<QString>(QStringLiteral("t2")));
        QCOMPARE(llavero->escritas, 1);
        QVERIFY(!QFile::exists(clave()));

        // The entry is gone for good: a new key, and the old store reads empty.
        llavero->entrada.clear();
        llavero->lecturas = {E::NoHay};
        auto a = abrirCon(llavero);
        QCOMPARE(esperar(a->leer(QStringLiteral("token"))), std::nullopt);
        QCOMPARE(llavero->escritas, 2);
        esperar(a->escribir(QStringLiteral("nombre"), QStringLiteral("Ana")));
        llavero->lecturas = {};
        QCOMPARE(esperar(abrirCon(llavero)->leer(QStringLiteral("nombre"))), std::optional<QString>(QStringLiteral("Ana")));
    }
};

QTEST_GUILESS_MAIN(TstAlmacen)
#include "tst_almacen.moc"
