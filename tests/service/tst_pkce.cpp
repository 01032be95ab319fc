/*
 * Checks the random-string and challenge helpers: nuevoAleatorio must return unpadded URL-safe
 * text of a fixed length for the byte count asked, different on every draw, and challengeDe must
 * turn any verifier into 43 characters of the same alphabet and reproduce the known example pair.
 */
#include "service/pkce.h"

#include <QRegularExpression>
#include <QTest>

class TstPkce : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void longitudesYAlfabeto_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("largo");
        // Lengths follow from unpadded base64: 32 bytes are 256 bits, 256/6 = 42.7, so 43
        // characters; 16 bytes are 128 bits, 128/6 = 21.3, so 22.
        QTest::newRow("verifier") << 32 << 43;
        QTest::newRow("state") << 16 << 22;
    }
    void longitudesYAlfabeto()
    {
        QFETCH(int, bytes);
        QFETCH(int, largo);
        const QRegularExpression alfabeto(QStringLiteral("^[A-Za-z0-9_-]+$"));
        QSet<QString> vistos;
        for (int k = 0; k < 200; ++k) {
            const QString v = nuevoAleatorio(bytes);
            QCOMPARE(v.size(), largo);
            QVERIFY2(alfabeto.match(v).hasMatch(), qPrintable(v));
            const QString c = challengeDe(v);
            // The challenge is always 43 characters, whatever the verifier's length, because it
            // encodes a fixed 32-byte digest the same way.
            QCOMPARE(c.size(), 43);
            QVERIFY(alfabeto.match(c).hasMatch());
            vistos.insert(v);
        }
        // With 200 draws of at least 16 random bytes a repeat is practically impossible, so any
        // duplicate points at reused output.
        QCOMPARE(vistos.size(), 200); // drawn afresh every time
    }

    void ejemploDelEstandar()
    {
        // The verifier/challenge example pair of RFC 7636, appendix B.
        QCOMPARE(challengeDe(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }
};

QTEST_GUILESS_MAIN(TstPkce)
#include "tst_pkce.moc"
