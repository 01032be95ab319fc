// Reading the signed manifest: only a correctly signed, well-formed manifest
// offering a newer build from the service's own download folder, with a
// believable size, becomes a Novedad.
#include "update/novedad.h"

#include <QTest>
#include <sodium.h>

namespace {
// The service base in the test settings; an accepted URL must start with it followed by
// "/descargas/".
const QString kBase = QStringLiteral("http://127.0.0.1:8750");
// Already in JSON form, quotes included, because manifiesto pastes its arguments in raw.
const QByteArray kUrl = "\"http://127.0.0.1:8750/descargas/Vexo-9.exe\"";

// A manifest from raw JSON fragments, so numbers keep the form they are written in.
QByteArray manifiesto(const QByteArray &compilacion = "9", const QByteArray &version = "\"1.2\"",
                      const QByteArray &url = kUrl, const QByteArray &tam = "1000")
{
    // The linux entry's build 99 would also be newer than 8. The accepted rows expect build 9, so
    // only the windows entry is read.
    return "{\n  \"linux\": {\"compilacion\": 99},\n  \"windows\": {\"compilacion\": " + compilacion + ", \"version\": "
        + version + ", \"url\": " + url + ", \"sha256\": \"ABCDEF\", \"tam\": " + tam + "}\n}\n";
}

// How leer alters the signature or the served text after signing the original.
enum Firma { Buena, ConSaltoFinal, OtraClave, ByteCambiado, FinesDeLinea, NoBase64, Corta };
}

class TestNovedad : public QObject {
    Q_OBJECT

    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    // A second key pair; OtraClave signs with it while the settings hold the first public key.
    unsigned char pk2[crypto_sign_PUBLICKEYBYTES], sk2[crypto_sign_SECRETKEYBYTES];

    // A detached Ed25519 signature over `datos`: 64 bytes, returned as 88 base64 characters.
    QString firmar(const QByteArray &datos, const unsigned char *clave)
    {
        unsigned char firma[crypto_sign_BYTES];
        crypto_sign_detached(firma, nullptr, reinterpret_cast<const unsigned char *>(datos.constData()), datos.size(), clave);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(firma), sizeof firma).toBase64());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // libsodium must be initialised before any key pair is generated.
        QVERIFY(sodium_init() >= 0);
        crypto_sign_keypair(pk, sk);
        crypto_sign_keypair(pk2, sk2);
    }

    void leer_data()
    {
        QTest::addColumn<QByteArray>("texto");
        QTest::addColumn<int>("firma");
        QTest::addColumn<bool>("ofrece");
        QTest::addColumn<QString>("version");

        QTest::newRow("firmado y más nuevo") << manifiesto() << int(Buena) << true << "1.2";
        QTest::newRow("firma con salto de línea final") << manifiesto() << int(ConSaltoFinal) << true << "1.2";
        QTest::newRow("un byte cambiado") << manifiesto() << int(ByteCambiado) << false << "";
        QTest::newRow("finales de línea cambiados") << manifiesto() << int(FinesDeLinea) << false << "";
        QTest::newRow("firmado con otra clave") << manifiesto() << int(OtraClave) << false << "";
        QTest::newRow("firma que no es base64") << manifiesto() << int(NoBase64) << false << "";
        QTest::newRow("firma corta") << manifiesto() << int(Corta) << false << "";
        // The build must be written as an integer; 9.0 and "9" are both refused.
        QTest::newRow("compilacion 9.0") << manifiesto("9.0") << int(Buena) << false << "";
        QTest::newRow("compilacion como texto") << manifiesto("\"9\"") << int(Buena) << false << "";
        // Build 8 is the running build in the settings, so only higher builds are offered.
        QTest::newRow("la misma compilación") << manifiesto("8") << int(Buena) << false << "";
        QTest::newRow("una compilación anterior") << manifiesto("7") << int(Buena) << false << "";
        QTest::newRow("version como número") << manifiesto("9", "1.2") << int(Buena) << true << "1.2";
        // Without a version the Novedad is still offered, and its version reads "null".
        QTest::newRow("sin version") << QByteArray(manifiesto()).replace("\"version\": \"1.2\", ", "") << int(Buena) << true << "null";
        // 300 MiB is 314572800 bytes. One byte less is accepted, and exactly that much is refused.
        QTest::newRow("tam un byte menos de 300 MiB") << manifiesto("9", "\"1.2\"", kUrl, "314572799") << int(Buena) << true << "1.2";
        QTest::newRow("tam 300 MiB") << manifiesto("9", "\"1.2\"", kUrl, "314572800") << int(Buena) << false << "";
        QTest::newRow("tam 0") << manifiesto("9", "\"1.2\"", kUrl, "0") << int(Buena) << false << "";
        // Equal to 1000 in value, yet refused in exponent form.
        QTest::newRow("tam 1e3") << manifiesto("9", "\"1.2\"", kUrl, "1e3") << int(Buena) << false << "";
        QTest::newRow("otro host") << manifiesto("9", "\"1.2\"", "\"https://descargas.example/descargas/Vexo-9.exe\"") << int(Buena) << false << "";
        // The base must match as host and port, not as a text prefix.
        QTest::newRow("otro puerto que empieza igual") << manifiesto("9", "\"1.2\"", "\"http://127.0.0.1:87501/descargas/Vexo-9.exe\"") << int(Buena) << false << "";
        QTest::newRow("fuera de /descargas/") << manifiesto("9", "\"1.2\"", "\"http://127.0.0.1:8750/api/Vexo-9.exe\"") << int(Buena) << false << "";
        QTest::newRow("url como número") << manifiesto("9", "\"1.2\"", "5") << int(Buena) << false << "";
        QTest::newRow("sin windows") << QByteArray("{\"linux\": {\"compilacion\": 99}}") << int(Buena) << false << "";
        QTest::newRow("windows no es objeto") << QByteArray("{\"windows\": [9]}") << int(Buena) << false << "";
        // 0xC3 followed by 0x28 is not valid UTF-8.
        QTest::newRow("UTF-8 mal formado") << manifiesto("9", "\"1.\xC3\x28\"") << int(Buena) << false << "";
        QTest::newRow("version con acento") << manifiesto("9", "\"1.2 versi\xC3\xB3n\"") << int(Buena) << true << QStringLiteral("1.2 versión");
        QTest::newRow("no es JSON") << QByteArray("windows: 9") << int(Buena) << false << "";
        QTest::newRow("JSON con basura al final") << manifiesto() + "}" << int(Buena) << false << "";
        QTest::newRow("un arreglo") << QByteArray("[" + manifiesto() + "]") << int(Buena) << false << "";
    }

    void leer()
    {
        QFETCH(QByteArray, texto);
        QFETCH(int, firma);
        QFETCH(bool, ofrece);
        QFETCH(QString, version);

        // The original text is always signed first; the switch then damages either the signature
        // or the text that is served.
        QString f = firmar(texto, firma == OtraClave ? sk2 : sk);
        QByteArray servido = texto;
        switch (firma) {
        case ConSaltoFinal: f += QStringLiteral("\r\n"); break;
        // Turns the last '0' of tam 1000 into '1', so the served text claims 1001 while the
        // signature covers 1000.
        case ByteCambiado: servido[servido.indexOf("1000") + 3] = '1'; break;
        case FinesDeLinea: servido.replace("\n", "\r\n"); break;
        case NoBase64: f = QStringLiteral("¡no es base64!"); break;
        // Keeps 40 of the 88 base64 characters.
        case Corta: f = f.left(40); break;
        default: break;
        }
        // The service base, the first public key, and running build 8.
        const AjustesActualizacion ajustes{kBase, QByteArray(reinterpret_cast<const char *>(pk), sizeof pk), 8};
        const std::optional<Novedad> n = Novedad::leer(servido, f, ajustes);
        QCOMPARE(n.has_value(), ofrece);
        if (n) {
            QCOMPARE(n->compilacion, 9);
            QCOMPARE(n->version, version);
            QVERIFY(n->url.startsWith(kBase + QStringLiteral("/descargas/")));
            QCOMPARE(n->sha256, QStringLiteral("ABCDEF")); // unchanged
        }
    }

    void laClaveDelProgramaEsUnaClaveEd25519()
    {
        // The program's embedded key must have the length of an Ed25519 public key, 32 bytes.
        QCOMPARE(AjustesActualizacion::delPrograma().clave.size(), qsizetype(crypto_sign_PUBLICKEYBYTES));
    }
};

QTEST_GUILESS_MAIN(TestNovedad)
#include "tst_novedad.moc"
