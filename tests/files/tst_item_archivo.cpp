// Reading items from the service's JSON and the order of a listing.

#include "service/fallos.h"
#include "service/json_util.h"
#include "service/listado_json.h"
#include "service/vexo_item.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

// Checks that VexoItem::fromJson reads each field, that itemsDeListado matches a general reading
// for both accepted and rejected texts, and that ordenarItems produces the expected order.
class TstItemArchivo : public QObject {
    Q_OBJECT

    static QJsonObject objeto(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }
    // Thumbnail addresses under storage/ and share links are built on this base.
    const QString base = QStringLiteral("https://vexo.test");

    // A listing read the general way: the whole text as a document, then each item.
    QList<VexoItem> general(const QByteArray &cuerpo) const
    {
        // The reference path: parse the whole text, require an array, require each element to be
        // an object, then build each item with fromJson. Any failure throws FalloRespuesta.
        const QJsonValue v = jsonDeTexto(QString::fromUtf8(cuerpo));
        if (!v.isArray())
            throw FalloRespuesta(QStringLiteral("no es una lista"));
        QList<VexoItem> items;
        for (const QJsonValue &e : v.toArray()) {
            if (!e.isObject())
                throw FalloRespuesta(QStringLiteral("un elemento no es un objeto"));
            items.append(VexoItem::fromJson(e.toObject(), base));
        }
        return items;
    }
    // Every field, the date's time spec included; empty when they agree.
    static QString diferencia(const VexoItem &a, const VexoItem &b)
    {
        const auto fecha = [](const std::optional<QDateTime> &d) {
            // The time spec is appended to the date, so the same instant held as UTC and as local
            // time still counts as a difference. A missing optional field shows as "-".
            return d ? d->toString(Qt::ISODateWithMs) + QString::number(int(d->timeSpec())) : QStringLiteral("-");
        };
        const QStringList x{a.id, a.nombre, QString::number(a.esCarpeta), QString::number(a.tamano),
                            a.preview.value_or("-"), a.imagen.value_or("-"), QString::number(a.propio),
                            a.vista.value_or("-"), a.areaId.value_or("-"), a.ambito, fecha(a.actualizado)};
        const QStringList y{b.id, b.nombre, QString::number(b.esCarpeta), QString::number(b.tamano),
                            b.preview.value_or("-"), b.imagen.value_or("-"), QString::number(b.propio),
                            b.vista.value_or("-"), b.areaId.value_or("-"), b.ambito, fecha(b.actualizado)};
        // Returns both field lists on a mismatch, so a failure message shows which field differs.
        return x == y ? QString() : x.join('|') + QStringLiteral(" != ") + y.join('|');
    }

private Q_SLOTS:
    void soloIdYTipoDaUnArchivoConValoresPorOmision()
    {
        const VexoItem it = VexoItem::fromJson(objeto(R"({"_id": 7, "type": "file"})"), base);
        QCOMPARE(it.id, QStringLiteral("7"));
        QCOMPARE(it.nombre, QStringLiteral("Sin nombre"));
        QVERIFY(!it.esCarpeta);
        QCOMPARE(it.tamano, 0);
        QVERIFY(it.propio);
        QCOMPARE(it.ambito, QString());
        QVERIFY(!it.imagen);
        QVERIFY(!it.preview && !it.vista && !it.areaId && !it.actualizado);
    }

    void camposLeidos_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QVariant>("esperado");
        QTest::newRow("id antes que _id") << QByteArray(R"({"id": "a", "_id": "b"})") << "id" << QVariant("a");
        // A null id falls back to _id, and a number becomes its decimal text.
        QTest::newRow("id null cae en _id") << QByteArray(R"({"id": null, "_id": 12})") << "id" << QVariant("12");
        QTest::newRow("carpeta") << QByteArray(R"({"type": "folder"})") << "esCarpeta" << QVariant(true);
        QTest::newRow("tipo en mayúsculas no es carpeta") << QByteArray(R"({"type": "Folder"})") << "esCarpeta" << QVariant(false);
        // A fractional size is truncated toward zero, so 10.9 becomes 10.
        QTest::newRow("tamaño truncado") << QByteArray(R"({"size": 10.9})") << "tamano" << QVariant(qint64(10));
        QTest::newRow("tamaño grande") << QByteArray(R"({"size": 4294967296})") << "tamano" << QVariant(qint64(4294967296));
        // Sizes no file can have are read as unknown (0), never wrapped around.
        QTest::newRow("tamaño 1e300") << QByteArray(R"({"size": 1e300})") << "tamano" << QVariant(qint64(0));
        QTest::newRow("tamaño -1e300") << QByteArray(R"({"size": -1e300})") << "tamano" << QVariant(qint64(0));
        // 9.3e18 is above the largest qint64, about 9.22e18, so it reads as 0 just like the
        // infinite-looking 1e300.
        QTest::newRow("tamaño 9.3e18") << QByteArray(R"({"size": 9.3e18})") << "tamano" << QVariant(qint64(0));
        QTest::newRow("tamaño negativo") << QByteArray(R"({"size": -5})") << "tamano" << QVariant(qint64(0));
        // 2^53 is the largest integer a double holds exactly, and it is kept as it is.
        QTest::newRow("tamaño 2^53") << QByteArray(R"({"size": 9007199254740992})") << "tamano"
                                     << QVariant(qint64(9007199254740992));
        QTest::newRow("propio false") << QByteArray(R"({"propio": false})") << "propio" << QVariant(false);
        // Only a literal false clears propio; 0 and null leave it true.
        QTest::newRow("propio 0 cuenta como propio") << QByteArray(R"({"propio": 0})") << "propio" << QVariant(true);
        QTest::newRow("propio null cuenta como propio") << QByteArray(R"({"propio": null})") << "propio" << QVariant(true);
        // Only a path that starts with "storage/" gets a thumbnail address, made as base + "/" +
        // path; a leading slash disqualifies it.
        QTest::newRow("miniatura de storage") << QByteArray(R"({"img_preview": "storage/x/y.png"})") << "imagen"
                                              << QVariant("https://vexo.test/storage/x/y.png");
        QTest::newRow("miniatura fuera de storage") << QByteArray(R"({"img_preview": "x.png"})") << "imagen" << QVariant();
        QTest::newRow("miniatura /storage") << QByteArray(R"({"img_preview": "/storage/x.png"})") << "imagen" << QVariant();
        QTest::newRow("nombre numérico") << QByteArray(R"({"name": 2024})") << "nombre" << QVariant("2024");
        QTest::newRow("ámbito") << QByteArray(R"({"ambito": "nas"})") << "ambito" << QVariant("nas");
        QTest::newRow("vista") << QByteArray(R"({"vista": "texto"})") << "vista" << QVariant("texto");
        QTest::newRow("área null") << QByteArray(R"({"area_id": null})") << "areaId" << QVariant();
        QTest::newRow("fecha inválida") << QByteArray(R"({"updated_at": "ayer"})") << "actualizado" << QVariant();
        QTest::newRow("fecha ISO con milisegundos") << QByteArray(R"({"updated_at": "2024-03-05T10:20:30.123Z"})")
                                                    << "actualizado"
                                                    << QVariant(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 123), Qt::UTC));
        // Dates are compared in UTC: 10:20:30+02:00 is 08:20:30Z.
        QTest::newRow("fecha ISO con zona") << QByteArray(R"({"updated_at": "2024-03-05T10:20:30+02:00"})") << "actualizado"
                                            << QVariant(QDateTime(QDate(2024, 3, 5), QTime(8, 20, 30), Qt::UTC));
    }
    void camposLeidos()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, campo);
        QFETCH(QVariant, esperado);
        const VexoItem it = VexoItem::fromJson(objeto(json), base);
        // A missing optional becomes an invalid QVariant, which is what rows expecting "no value"
        // carry.
        auto opcional = [](const auto &v) { return v ? QVariant(*v) : QVariant(); };
        QVariant real;
        if (campo == "id") real = it.id;
        else if (campo == "nombre") real = it.nombre;
        else if (campo == "esCarpeta") real = it.esCarpeta;
        else if (campo == "tamano") real = it.tamano;
        else if (campo == "propio") real = it.propio;
        else if (campo == "imagen") real = opcional(it.imagen);
        else if (campo == "ambito") real = it.ambito;
        else if (campo == "vista") real = opcional(it.vista);
        else if (campo == "areaId") real = opcional(it.areaId);
        else if (campo == "actualizado") real = it.actualizado ? QVariant(it.actualizado->toUTC()) : QVariant();
        QCOMPARE(real, esperado);
    }

    // Each row puts one member in a type it cannot have, and reading it must throw FalloRespuesta.
    void miembroDeTipoEquivocadoFalla_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("size texto") << QByteArray(R"({"size": "12"})");
        QTest::newRow("preview número") << QByteArray(R"({"preview": 5})");
        QTest::newRow("vista objeto") << QByteArray(R"({"vista": {}})");
        QTest::newRow("area_id número") << QByteArray(R"({"area_id": 3})");
    }
    void miembroDeTipoEquivocadoFalla()
    {
        QFETCH(QByteArray, json);
        bool fallo = false;
        try {
            VexoItem::fromJson(objeto(json), base);
        } catch (const FalloRespuesta &) {
            fallo = true;
        }
        QVERIFY2(fallo, "a wrong member type must fail with a non-ApiError failure");
    }

    void enlaceSoloConPreview()
    {
        // A link exists only when preview is present, and it is base + "/archivosboxview/" +
        // preview.
        QCOMPARE(VexoItem::fromJson(objeto(R"({"preview": "abc"})"), base).enlace(base),
                 std::optional<QString>("https://vexo.test/archivosboxview/abc"));
        QVERIFY(!VexoItem::fromJson(objeto(R"({"id": "1"})"), base).enlace(base));
    }

    // Listings are read straight from their bytes when the text allows it; the
    // result (items or failure) is always the general reading's.
    void listadoDirectoComoElGeneral_data()
    {
        QTest::addColumn<QByteArray>("cuerpo");
        // Whether leerListadoDirecto accepts the text itself, rather than returning nullopt and
        // leaving it to the general path.
        QTest::addColumn<bool>("directo");
        const QByteArray tipico = R"({"id":"12","name":"Informe.pdf","type":"file","size":2048,"preview":"p12",)"
                                  R"("img_preview":"storage/a/b.png","propio":false,"area_id":"3","ambito":"",)"
                                  R"("updated_at":"2026-12-01T10:00:00.000Z","vista":"texto"})";
        QTest::newRow("típico") << "[" + tipico + "," + tipico + "]" << true;
        QTest::newRow("vacío, con espacios") << QByteArray(" [ \n\t] \r\n") << true;
        QTest::newRow("escapes") << QByteArray("[{\"name\":\"a\\\"b\\\\c\\/d\\ne\\tf\\bg\\fh\\ri\"}]") << true;
        QTest::newRow("UTF-8") << QByteArray("[{\"name\":\"A\xc3\xb1o \xe2\x82\xac \xf0\x9f\x98\x80\"}]") << true;
        QTest::newRow("_id numérico") << QByteArray(R"([{"_id":7,"type":"file"}])") << true;
        QTest::newRow("ids numéricos") << QByteArray(R"([{"id":1.5},{"id":1e20},{"id":-0},{"id":12345678901234567},{"id":true}])") << true;
        QTest::newRow("id null usa _id") << QByteArray(R"([{"id":null,"_id":"x","name":null,"ambito":null}])") << true;
        QTest::newRow("miembros desconocidos anidados")
            << QByteArray(R"([{"id":"1","extra":{"a":[1,2,{"b":null}],"c":[]},"type":{"x":1},"img_preview":[]}])") << true;
        QTest::newRow("miniatura sin storage/") << QByteArray(R"([{"img_preview":"x.png","propio":0}])") << true;
        QTest::newRow("tamaños") << QByteArray(R"([{"size":1e300},{"size":-5},{"size":10.9},{"size":null},{"size":0E-2}])") << true;
        QTest::newRow("fechas") << QByteArray(R"([{"updated_at":"2026-12-01T10:00:00Z"},{"updated_at":"2026-02-30T10:00:00Z"},)"
                                              R"({"updated_at":"2026-12-01T10:00:00.5+02:00"},{"updated_at":"ayer"},)"
                                              R"({"updated_at":"2024-03-05T23:59:59.999Z"},{"updated_at":7}])")
                                << true;
        // Texts the direct reader leaves to the general path.
        QTest::newRow("escape \\u") << QByteArray("[{\"name\":\"n\\u00e9\"}]") << false;
        QTest::newRow("id objeto") << QByteArray(R"([{"id":{"a":1}}])") << false;
        QTest::newRow("clave repetida") << QByteArray(R"([{"name":"a","name":"b"}])") << false;
        QTest::newRow("UTF-8 inválido") << QByteArray("[{\"name\":\"a\xff\"}]") << false;
        QTest::newRow("UTF-8 demasiado largo") << QByteArray("[{\"name\":\"\xc0\xaf\"}]") << false;
        QTest::newRow("sustituto en UTF-8") << QByteArray("[{\"name\":\"\xed\xa0\x80\"}]") << false;
        QTest::newRow("marca de orden") << QByteArray("\xef\xbb\xbf[]") << false;
        QTest::newRow("control sin escapar") << QByteArray("[{\"name\":\"a\tb\"}]") << false;
        QTest::newRow("size texto") << QByteArray(R"([{"size":"1"}])") << false;
        QTest::newRow("preview número") << QByteArray(R"([{"preview":1}])") << false;
        QTest::newRow("no es lista") << QByteArray(R"({"a":1})") << false;
        QTest::newRow("elemento no objeto") << QByteArray("[1]") << false;
        QTest::newRow("basura al final") << QByteArray("[] x") << false;
        QTest::newRow("coma final") << QByteArray("[{},]") << false;
        QTest::newRow("cero a la izquierda") << QByteArray(R"([{"size":01}])") << false;
        QTest::newRow("punto sin cifras") << QByteArray(R"([{"size":1.}])") << false;
        QTest::newRow("literal cortado") << QByteArray(R"([{"propio":fals}])") << false;
        QTest::newRow("vacío") << QByteArray() << false;
    }
    void listadoDirectoComoElGeneral()
    {
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, directo);
        // First checks which reader handles the text, then that the public function agrees with
        // the reference reading: the same failure kind, the same count, and identical fields item
        // by item.
        QCOMPARE(leerListadoDirecto(cuerpo, base).has_value(), directo);
        QList<VexoItem> esperados, leidos;
        QString falloEsperado, fallo;
        try {
            esperados = general(cuerpo);
        } catch (const FalloRespuesta &) {
            falloEsperado = QStringLiteral("FalloRespuesta");
        }
        try {
            leidos = itemsDeListado(cuerpo, base);
        } catch (const FalloRespuesta &) {
            fallo = QStringLiteral("FalloRespuesta");
        }
        // Both strings stay empty when both readings succeed.
        QCOMPARE(fallo, falloEsperado);
        QCOMPARE(leidos.size(), esperados.size());
        for (qsizetype k = 0; k < leidos.size(); ++k)
            QCOMPARE(diferencia(leidos.at(k), esperados.at(k)), QString());
    }

    void ordenCarpetasPrimeroLuegoNombre_data()
    {
        // The "d:" prefix makes the entry a folder and is removed from its name.
        QTest::addColumn<QStringList>("entrada"); // "d:" marks a folder
        QTest::addColumn<QStringList>("esperado");
        QTest::newRow("ejemplo") << QStringList{"b.txt", "d:A", "a.txt", "d:Z"} << QStringList{"A", "Z", "a.txt", "b.txt"};
        QTest::newRow("sin distinguir mayúsculas") << QStringList{"b", "A", "C"} << QStringList{"A", "b", "C"};
        // This compares by UTF-16 code unit: 'z' (0x7A) comes before the emoji, whose first unit
        // is 0xD83D, and that comes before fullwidth A (0xFF21, lower-cased 0xFF41).
        QTest::newRow("por unidad de código") << QStringList{"\uFF21", "\U0001F600", "z"}
                                              << QStringList{"z", "\U0001F600", "\uFF21"};
        // Being a folder outranks the name, so "zz" comes before "a".
        QTest::newRow("carpeta con nombre mayor antes") << QStringList{"a", "d:zz"} << QStringList{"zz", "a"};
        // Names alike in their first code units are told apart further on.
        QTest::newRow("mismo comienzo") << QStringList{"abcdz", "ABCDa", "abcd", "abc", "abcd\x01"}
                                        << QStringList{"abc", "abcd", "abcd\x01", "ABCDa", "abcdz"};
        // Letters outside ASCII are lower-cased as whole names: the Kelvin sign
        // becomes an ASCII "k", and the dotted capital I two code units.
        QTest::newRow("fuera de ASCII, empate con ASCII") << QStringList{"\u212Ab", "ka", "KB"}
                                                        << QStringList{"ka", "\u212Ab", "KB"};
        // "İ" lower-cases to "i" + U+0307. Since 'z' (0x7A) is below 0x0307, "iz" sorts before it.
        QTest::newRow("minúscula más larga") << QStringList{"\u0130", "IZ", "i"} << QStringList{"i", "IZ", "\u0130"};
        QTest::newRow("iguales sin mayúsculas, en su orden") << QStringList{"Informe", "informe", "INFORME"}
                                                              << QStringList{"Informe", "informe", "INFORME"};
    }
    void ordenCarpetasPrimeroLuegoNombre()
    {
        QFETCH(QStringList, entrada);
        QFETCH(QStringList, esperado);
        QList<VexoItem> items;
        for (const QString &e : entrada) {
            VexoItem it;
            it.esCarpeta = e.startsWith("d:");
            it.nombre = it.esCarpeta ? e.mid(2) : e;
            items.append(it);
        }
        ordenarItems(items);
        QStringList nombres;
        for (const VexoItem &it : items)
            nombres.append(it.nombre);
        QCOMPARE(nombres, esperado);
    }

    // Many short names from a few letters, so that most share their first code
    // units: the order is the plain one, folders first, then by whole
    // lower-cased name, equal names in the reply's order.
    void ordenComoElDeReferencia()
    {
        const QList<QChar> letras{u'a', u'A', u'b', u'B', u'\u00C9', u'\u00E9', u'\u212A', u'\u0130', u'k', u'0'};
        // The fixed seed makes every run sort the same 3000 items.
        QRandomGenerator azar(7);
        QList<VexoItem> items;
        for (int k = 0; k < 3000; ++k) {
            VexoItem it;
            it.id = QString::number(k);
            // About one item in four is a folder. Names are 0 to 6 letters long, so empty and
            // repeated names occur.
            it.esCarpeta = azar.bounded(4) == 0;
            const int largo = azar.bounded(7);
            for (int c = 0; c < largo; ++c)
                it.nombre += letras.at(azar.bounded(int(letras.size())));
            items.append(it);
        }
        QList<VexoItem> referencia = items;
        // The reference is a stable sort with the same rule. Names repeat, so stability is what
        // fixes the order of ties.
        std::stable_sort(referencia.begin(), referencia.end(), [](const VexoItem &a, const VexoItem &b) {
            if (a.esCarpeta != b.esCarpeta)
                return a.esCarpeta;
            return a.nombre.toLower() < b.nombre.toLower();
        });
        ordenarItems(items);
        QStringList obtenidos, esperados;
        for (qsizetype k = 0; k < items.size(); ++k) {
            // Ids are compared instead of names because many names are equal and would hide a
            // wrong order of ties.
            obtenidos.append(items.at(k).id);
            esperados.append(referencia.at(k).id);
        }
        QCOMPARE(obtenidos, esperados);
    }
};

// No GUI application is created; these tests need only the core event loop.
QTEST_GUILESS_MAIN(TstItemArchivo)
#include "tst_item_archivo.moc"
