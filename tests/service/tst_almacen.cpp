// The protected store on disk: round trip, privacy, no clear text, damage.

#include "service/almacen.h"

#include <QDir>
#include <QFile>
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

class TstAlmacen : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString archivo() const { return dir.path() + QStringLiteral("/datos/vexo/almacen.bin"); }
    QString clave() const { return dir.path() + QStringLiteral("/config/vexo/clave"); }
    std::shared_ptr<AlmacenCifrado> abrir() const
    {
        return std::make_shared<AlmacenCifrado>(archivo(), std::make_shared<ClaveDelSistema>(clave(), false));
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
};

QTEST_GUILESS_MAIN(TstAlmacen)
#include "tst_almacen.moc"
