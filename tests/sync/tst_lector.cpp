// The index reader and writer beside a plain reference built on the general
// JSON reader (a parsed tree, then the maps): the same texts accepted and
// refused, the same contents, the same bytes written back.
#include "sync/indice.h"
#include "sync/json_ordenado.h"

#include <QRandomGenerator>
#include <QTest>

#include <climits>

namespace {

// ------------------------------------------------------------ the reference

struct Referencia {
    // Starts at the current version. leerRef overwrites it on every successful read.
    int version = IndiceSync::kVersionActual;
    MapaOrdenado<EntradaArchivo> archivos;
    MapaOrdenado<QString> carpetas;
};

// Raw bytes take priority and are written verbatim. Otherwise the entry is written in the one
// canonical form, {"id":…,"tam":…,"mod":…}, with a missing id written as an empty text and a
// missing number written as 0.
void escribirEntradaRef(QByteArray &s, const EntradaArchivo &e)
{
    if (!e.crudo.isEmpty()) {
        s += e.crudo;
        return;
    }
    s += "{\"id\":";
    escribirTextoJson(s, e.id.value_or(QString()));
    s += ",\"tam\":";
    s += QByteArray::number(e.tam.value_or(0));
    s += ",\"mod\":";
    s += QByteArray::number(e.mod.value_or(0));
    s += '}';
}

// Reads id, tam and mod from an object entry. The loop assigns in member order, so a repeated
// member overwrites the earlier one, and a null id leaves the id unset. The entry keeps this
// parsed form only if writing it back reproduces its compacted source exactly; otherwise the
// compacted source is stored as raw bytes.
EntradaArchivo entradaRef(const ValorJson &v, QByteArrayView fuente)
{
    EntradaArchivo e;
    e.esObjeto = v.esObjeto();
    if (e.esObjeto) {
        for (const auto &[clave, m] : v.miembros) {
            if (clave == QLatin1String("id"))
                e.id = m.tipo == ValorJson::Tipo::Nulo ? std::nullopt : std::optional<QString>(m.comoTexto(fuente));
            else if (clave == QLatin1String("tam"))
                e.tam = m.comoEntero();
            else if (clave == QLatin1String("mod"))
                e.mod = m.comoEntero();
        }
    }
    // The entry's own span in the document, from inicio to fin, passed through compactarJson, so
    // blanks between tokens alone don't make an entry raw.
    const QByteArray propio = compactarJson(fuente.sliced(v.inicio, v.fin - v.inicio));
    // Exactly three members, all set, and the first one a JSON text. For example,
    // {"tam":2,"mod":3,"id":"1"} has all three members but rewrites as {"id":"1","tam":2,"mod":3}.
    // That differs from its source, so it is kept raw. {"id" : "1", "tam" : 2, "mod" : 3} compacts
    // to the canonical form and stays parsed.
    if (e.esObjeto && v.miembros.size() == 3 && e.id && e.tam && e.mod && v.miembros.at(0).second.tipo == ValorJson::Tipo::Texto) {
        QByteArray canonico;
        escribirEntradaRef(canonico, e);
        if (canonico == propio)
            return e;
    }
    e.crudo = propio;
    return e;
}

// The plain reading: parse the whole tree first, then take the maps from it. The pointers are
// overwritten for each repeated member, so the last "v", "archivos" or "carpetas" counts.
Referencia leerRef(QByteArrayView bytes)
{
    const std::optional<ValorJson> doc = leerJson(bytes);
    if (!doc)
        throw IndiceIlegible("el índice no es JSON válido", std::nullopt);
    if (!doc->esObjeto())
        throw IndiceIlegible("el índice no es un objeto", std::nullopt);
    const ValorJson *v = nullptr, *archivos = nullptr, *carpetas = nullptr;
    for (const auto &[clave, m] : doc->miembros) {
        if (clave == QLatin1String("v"))
            v = &m;
        else if (clave == QLatin1String("archivos"))
            archivos = &m;
        else if (clave == QLatin1String("carpetas"))
            carpetas = &m;
    }
    Referencia r;
    // A missing or null "v" means version 1. An integer within int range is taken as it is.
    // Anything else is refused, and the error carries no version. For example, 2147483648 is one
    // over INT_MAX and is refused, while -2147483648 equals INT_MIN and is accepted.
    if (!v || v->tipo == ValorJson::Tipo::Nulo)
        r.version = 1;
    else if (v->tipo == ValorJson::Tipo::Numero && v->entero && v->valorEntero >= INT_MIN && v->valorEntero <= INT_MAX)
        r.version = int(v->valorEntero);
    else
        throw IndiceIlegible("\"v\" no es un número entero", std::nullopt);
    // From here on, errors carry the version already read, so the summaries show it.
    if (!archivos || !archivos->esObjeto())
        throw IndiceIlegible("\"archivos\" no es un objeto", r.version);
    if (!carpetas || !carpetas->esObjeto())
        throw IndiceIlegible("\"carpetas\" no es un objeto", r.version);
    for (const auto &[clave, m] : archivos->miembros)
        r.archivos.poner(clave, entradaRef(m, bytes));
    // One folder id that is not a JSON text refuses the whole index, not just that folder.
    for (const auto &[clave, m] : carpetas->miembros) {
        if (m.tipo != ValorJson::Tipo::Texto)
            throw IndiceIlegible("\"carpetas\" tiene un valor que no es texto", r.version);
        r.carpetas.poner(clave, m.texto);
    }
    return r;
}

// Writes "v", then "archivos", then "carpetas", with no blanks. primero puts a comma before every
// element except the first of each map.
QByteArray escribirRef(const Referencia &r)
{
    QByteArray s = "{\"v\":" + QByteArray::number(r.version) + ",\"archivos\":{";
    bool primero = true;
    for (const auto &[clave, e] : r.archivos.pares()) {
        if (!primero)
            s += ',';
        primero = false;
        escribirTextoJson(s, clave);
        s += ':';
        escribirEntradaRef(s, e);
    }
    s += "},\"carpetas\":{";
    primero = true;
    for (const auto &[clave, id] : r.carpetas.pares()) {
        if (!primero)
            s += ',';
        primero = false;
        escribirTextoJson(s, clave);
        s += ':';
        escribirTextoJson(s, id);
    }
    return s + "}}";
}

// What a reading gives, in a form both readers produce and QCOMPARE shows.
QString resumen(const char *motivo, std::optional<int> version)
{
    return QStringLiteral("ilegible: %1 (versión %2)").arg(QString::fromUtf8(motivo)).arg(version ? QString::number(*version) : QStringLiteral("-"));
}

// The id is quoted so that an empty id ("") differs from a missing one ("-"). The raw bytes are
// shown in hex, so any byte that differs shows up in a comparison.
QString resumen(const EntradaArchivo &e)
{
    return QStringLiteral("[%1|%2|%3|%4|%5]")
        .arg(e.id ? QStringLiteral("\"") + *e.id + QLatin1Char('"') : QStringLiteral("-"))
        .arg(e.tam ? QString::number(*e.tam) : QStringLiteral("-"))
        .arg(e.mod ? QString::number(*e.mod) : QStringLiteral("-"))
        .arg(e.esObjeto)
        .arg(QString::fromLatin1(e.crudo.toHex()));
}

// Keys are shown code unit by code unit so unpaired surrogates stay apart.
QString unidades(const QString &t)
{
    QString s;
    for (const QChar c : t)
        s += QString::number(c.unicode(), 16) + QLatin1Char('.');
    return s;
}

// Builds "v<n> ", then key=entry for each file, then key>id for each folder, then the hex of the
// rewritten bytes. Any difference between the two readers therefore shows up in one string that
// QCOMPARE prints.
QString resumenRef(QByteArrayView bytes)
{
    try {
        const Referencia r = leerRef(bytes);
        QString s = QStringLiteral("v%1 ").arg(r.version);
        for (const auto &[clave, e] : r.archivos.pares())
            s += unidades(clave) + QLatin1Char('=') + resumen(e) + QLatin1Char(' ');
        for (const auto &[clave, id] : r.carpetas.pares())
            s += unidades(clave) + QLatin1Char('>') + unidades(id) + QLatin1Char(' ');
        return s + QString::fromLatin1(escribirRef(r).toHex());
    } catch (const IndiceIlegible &e) {
        return resumen(e.what(), e.version);
    }
}

// Goes through claves() and valor() instead of pairs, so a key whose value can't be found shows
// "¡perdida!". It also checks that escritoIgual() agrees with a plain byte comparison. If it
// doesn't, the returned text can never match the reference, so the row fails.
QString resumenNuevo(QByteArrayView bytes)
{
    try {
        const IndiceSync r = IndiceSync::leer(bytes);
        QString s = QStringLiteral("v%1 ").arg(r.version);
        for (const QString &clave : r.archivos.claves()) {
            const std::optional<EntradaArchivo> e = r.archivos.valor(clave);
            s += unidades(clave) + QLatin1Char('=') + (e ? resumen(*e) : QStringLiteral("¡perdida!")) + QLatin1Char(' ');
        }
        for (const auto &[clave, id] : r.carpetas.pares())
            s += unidades(clave) + QLatin1Char('>') + unidades(id) + QLatin1Char(' ');
        const QByteArray escrito = r.escribir();
        if (r.escritoIgual(bytes) != (escrito == bytes))
            return QStringLiteral("escritoIgual se equivoca");
        return s + QString::fromLatin1(escrito.toHex());
    } catch (const IndiceIlegible &e) {
        return resumen(e.what(), e.version);
    }
}

// A version-2 index built from the given "archivos" and "carpetas" texts.
QByteArray indice(const QByteArray &archivos, const QByteArray &carpetas = "{}")
{
    return "{\"v\":2,\"archivos\":" + archivos + ",\"carpetas\":" + carpetas + "}";
}

// n opening brackets, then n closing ones. For example, anidado(3) is "[[[]]]".
QByteArray anidado(int niveles)
{
    return QByteArray(niveles, '[') + QByteArray(niveles, ']');
}

}

class TestLector : public QObject {
    Q_OBJECT

private slots:
    // Each row supplies only the text. The expected result always comes from the reference reader.
    void comoLaReferencia_data()
    {
        QTest::addColumn<QByteArray>("texto");
        // Already canonical, so as an entry it stays parsed rather than raw.
        const QByteArray usual = R"({"id":"1","tam":2,"mod":3})";
        // Whole documents.
        QTest::newRow("vacío") << QByteArray();
        QTest::newRow("blancos") << QByteArray(" \n\t\r ");
        QTest::newRow("objeto vacío") << QByteArray("{}");
        QTest::newRow("lista") << QByteArray("[1,2]");
        QTest::newRow("texto suelto") << QByteArray("\"hola\"");
        QTest::newRow("usual") << indice("{\"a.txt\":" + usual + "}", R"({"D":"9"})");
        QTest::newRow("blancos por todas partes") << QByteArray(" {\n \"v\" : 2 , \"archivos\" : { \"a\" : { \"id\" : \"1\" , \"tam\" : 2 , \"mod\" : 3 } } ,\r\n\t\"carpetas\" : { \"D\" : \"9\" } } \n");
        QTest::newRow("BOM") << "\xEF\xBB\xBF" + indice("{}");
        QTest::newRow("basura detrás") << indice("{}") + "x";
        QTest::newRow("dos documentos") << indice("{}") + indice("{}");
        QTest::newRow("NUL detrás") << indice("{}") + QByteArray(1, '\0');
        QTest::newRow("cortado") << indice("{\"a\":" + usual + "}").chopped(3);
        QTest::newRow("coma final") << indice("{\"a\":" + usual + ",}");
        QTest::newRow("coma final arriba") << QByteArray(R"({"v":2,"archivos":{},"carpetas":{},})");
        QTest::newRow("clave sin comillas") << QByteArray(R"({v:2,"archivos":{},"carpetas":{}})");
        QTest::newRow("comillas simples") << QByteArray(R"({'v':2,"archivos":{},"carpetas":{}})");
        QTest::newRow("otros miembros") << QByteArray(R"({"x":[1,{"y":null}],"v":2,"archivos":{},"z":true,"carpetas":{},"w":"s"})");
        // Members repeated: the last one counts.
        QTest::newRow("archivos dos veces") << QByteArray("{\"v\":2,\"archivos\":{\"a\":" + usual + "},\"carpetas\":{},\"archivos\":{\"b\":" + usual + "}}");
        QTest::newRow("archivos objeto y luego lista") << QByteArray("{\"v\":2,\"archivos\":{\"a\":" + usual + "},\"carpetas\":{},\"archivos\":[]}");
        QTest::newRow("archivos lista y luego objeto") << QByteArray("{\"v\":2,\"archivos\":[],\"carpetas\":{},\"archivos\":{}}");
        QTest::newRow("carpetas con número y luego buenas") << QByteArray(R"({"v":2,"archivos":{},"carpetas":{"a":1},"carpetas":{"b":"2"}})");
        QTest::newRow("carpetas buenas y luego con número") << QByteArray(R"({"v":2,"archivos":{},"carpetas":{"b":"2"},"carpetas":{"a":1}})");
        QTest::newRow("v dos veces") << QByteArray(R"({"v":"x","v":3,"archivos":{},"carpetas":{}})");
        QTest::newRow("v escrita con escape") << QByteArray(R"({"\u0076":7,"archivos":{},"\u0063arpetas":{}})");
        QTest::newRow("misma clave repetida") << indice("{\"a\":" + usual + ",\"b\":" + usual + ",\"a\":{\"id\":\"9\",\"tam\":8,\"mod\":7}}");
        QTest::newRow("carpeta repetida") << indice("{}", R"({"a":"1","b":"2","a":"3"})");
        // Versions.
        QTest::newRow("sin v") << QByteArray(R"({"archivos":{},"carpetas":{}})");
        QTest::newRow("v nula") << QByteArray(R"({"v":null,"archivos":{},"carpetas":{}})");
        QTest::newRow("v -0") << QByteArray(R"({"v":-0,"archivos":{},"carpetas":{}})");
        QTest::newRow("v 1.0") << QByteArray(R"({"v":1.0,"archivos":{},"carpetas":{}})");
        QTest::newRow("v 1e2") << QByteArray(R"({"v":1e2,"archivos":{},"carpetas":{}})");
        QTest::newRow("v enorme") << QByteArray(R"({"v":2147483648,"archivos":{},"carpetas":{}})");
        QTest::newRow("v mínima") << QByteArray(R"({"v":-2147483648,"archivos":{},"carpetas":{}})");
        QTest::newRow("v fuera de 64 bits") << QByteArray(R"({"v":99999999999999999999,"archivos":{},"carpetas":{}})");
        QTest::newRow("v con cero delante") << QByteArray(R"({"v":02,"archivos":{},"carpetas":{}})");
        QTest::newRow("v con +") << QByteArray(R"({"v":+2,"archivos":{},"carpetas":{}})");
        QTest::newRow("v verdadera") << QByteArray(R"({"v":true,"archivos":{},"carpetas":{}})");
        QTest::newRow("faltan archivos") << QByteArray(R"({"v":2,"carpetas":{}})");
        QTest::newRow("faltan carpetas") << QByteArray(R"({"v":5,"archivos":{}})");
        // Numbers for tam and mod.
        for (const char *n : {"0", "-0", "1e2", "1E+2", "1.0", "1.5", "-1", "0.0", "100e-2", "1e400", "1e-400", "-1e-400",
                              "9223372036854775807", "-9223372036854775808", "9223372036854775808", "999999999999999999",
                              "1000000000000000000", "123456789012345678901234567890", "01", "1.", ".5", "-", "1e", "NaN", "Infinity",
                              "9.2e18", "4.9e-324", "\"5\"", "null", "true", "[]", "{}"}) {
            QTest::newRow(qPrintable(QStringLiteral("tam %1").arg(QString::fromLatin1(n))))
                << indice("{\"a\":{\"id\":\"1\",\"tam\":" + QByteArray(n) + ",\"mod\":3}}");
            QTest::newRow(qPrintable(QStringLiteral("mod %1").arg(QString::fromLatin1(n))))
                << indice("{\"a\":{\"id\":\"1\",\"tam\":2,\"mod\":" + QByteArray(n) + "}}");
        }
        // Entries of other shapes are kept as they were.
        for (const char *e : {"{}", "[]", "null", "true", "5", "\"texto\"", R"({"id":"1","tam":2})", R"({"tam":2,"mod":3,"id":"1"})",
                              R"({"id":"1","tam":2,"mod":3,"x":4})", R"({"id":1,"tam":2,"mod":3})", R"({"id":null,"tam":2,"mod":3})",
                              R"({"id":1.5,"tam":2,"mod":3})", R"({"id":1e2,"tam":2,"mod":3})", R"({"id":[1, {"a" : "b c"}],"tam":2,"mod":3})",
                              R"({"id":{"x":1},"tam":2,"mod":3})", R"({"id":true,"tam":2,"mod":3})", R"({"id":"1","id":"2","tam":2,"mod":3})",
                              R"({"id":"1","tam":2,"tam":5,"mod":3})", R"({"id" : "1", "tam" : 2, "mod" : 3})", R"({"id":"\/","tam":2,"mod":3})",
                              R"({"id":"\u0041","tam":2,"mod":3})", R"({"id":"a\nb","tam":2,"mod":3})", R"({"id":"a\u000ab","tam":2,"mod":3})",
                              R"({"id":"\u001f","tam":2,"mod":3})", R"({"id":"\u001F","tam":2,"mod":3})", R"({"id":"\ud83d\ude00","tam":2,"mod":3})",
                              R"({"id":"\ud800","tam":2,"mod":3})", R"({"id":"\udc00\ud800","tam":2,"mod":3})", R"({"id":"","tam":0,"mod":0})",
                              "{\"id\":\"\\\"\",\"tam\":2,\"mod\":3}", "{\"id\":\"\\\\\",\"tam\":2,\"mod\":3}", R"({"id":"\t\b\f\r","tam":2,"mod":3})",
                              R"({"ID":"1","tam":2,"mod":3})", R"({"\u0069d":"1","tam":2,"mod":3})"}) {
            QTest::newRow(qPrintable(QStringLiteral("entrada %1").arg(QString::fromLatin1(e))))
                << indice("{\"a\":" + QByteArray(e) + ",\"b\":" + usual + "}");
        }
        QTest::newRow("id con marca de orden") << indice("{\"a\":{\"id\":\"\xEF\xBB\xBF" "1\",\"tam\":2,\"mod\":3}}");
        QTest::newRow("entrada con texto de varios bytes") << indice("{\"a\":{\"id\":\"ñ€😀\",\"tam\":2,\"mod\":3}}");
        // Keys: escapes, surrogates, invalid UTF-8.
        for (const char *k : {"a\\\"b", "a\\\\b", "a\\/b", "\\u00f1", "ñ", "\\u0000", "\\u001f", "\\ud83d\\ude00", "😀", "\\ud83d", "\\ude00",
                              "\\ud83d\\ud83d\\ude00", "\\ud83dx\\ude00", "\\ud83d\\u0041", "?", "\\uFEFF", "\xEF\xBB\xBF" "a", "a\\nb",
                              "\xEF\xBB\xBF\xEF\xBB\xBF", "\\u0041\xEF\xBB\xBF" "b", "\\n\xEF\xBB\xBF", "\\ud83d\xEF\xBB\xBF\\ude00",
                              "\\u00e9\\u0301", "\\uD834\\uDD1E", "\\uzzzz", "\\u12", "\\x41", "\\", "\t", "\x7f", ""}) {
            QTest::newRow(qPrintable(QStringLiteral("clave %1").arg(QString::fromUtf8(k))))
                << indice("{\"" + QByteArray(k) + "\":" + usual + ",\"?\":" + usual + "}", "{\"" + QByteArray(k) + "\":\"" + QByteArray(k) + "\"}");
        }
        QTest::newRow("dos surrogados sueltos distintos") << indice("{\"\\ud800\":" + usual + ",\"\\udbff\":" + usual + "}");
        // Each byte sequence is tried once inside a key and once after a finished document
        // following a blank, so both the text decoder and the trailing-text check are exercised.
        for (const char *malo : {"\xff", "\xc0\x80", "\xc3", "\xe0\x80\x80", "\xed\xa0\x80", "\xed\x9f\xbf", "\xf4\x90\x80\x80",
                                 "\xf0\x9f\x98", "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf"}) {
            QTest::newRow(qPrintable(QStringLiteral("UTF-8 %1").arg(QString::fromLatin1(QByteArray(malo).toHex()))))
                << indice("{\"a" + QByteArray(malo) + "\":" + usual + "}");
            QTest::newRow(qPrintable(QStringLiteral("UTF-8 fuera de textos %1").arg(QString::fromLatin1(QByteArray(malo).toHex()))))
                << indice("{}") + " " + QByteArray(malo);
        }
        // Nesting as deep as the reader goes, and one deeper.
        for (int n : {509, 510, 511, 512, 513}) {
            QTest::newRow(qPrintable(QStringLiteral("entrada anidada %1").arg(n))) << indice("{\"a\":" + anidado(n) + "}");
            QTest::newRow(qPrintable(QStringLiteral("miembro anidado %1").arg(n)))
                << QByteArray("{\"x\":" + anidado(n) + ",\"v\":2,\"archivos\":{},\"carpetas\":{}}");
            QTest::newRow(qPrintable(QStringLiteral("documento anidado %1").arg(n))) << anidado(n);
        }
        QTest::newRow("carpeta no texto") << indice("{}", R"({"a":"1","b":null})");
        QTest::newRow("carpeta anidada mal") << indice("{}", R"({"a":[)");
    }
    void comoLaReferencia()
    {
        QFETCH(QByteArray, texto);
        QCOMPARE(resumenNuevo(texto), resumenRef(texto));
    }

    // Thousands of damaged variants of a few indexes: bytes changed, dropped,
    // doubled, swapped for JSON's own characters.
    void comoLaReferenciaConTextosDanados()
    {
        const QList<QByteArray> semillas{
            indice("{\"a/b.txt\":{\"id\":\"10\",\"tam\":20,\"mod\":-30},\"ñ \\\"q\\\".txt\":{\"id\":\"x\\ny\",\"tam\":0,\"mod\":1700000000123}}", R"({"a":"1","a/b":"2"})"),
            QByteArray(R"({ "carpetas" : {"Z":"5"}, "archivos" : {"r":{"mod":1,"id":7,"otro":[1,2.5,"x y",{"k":null}]},"\ud83d\ude00":{"id":"\u00e9","tam":1e2,"mod":-0}}, "v":2 })"),
        };
        // The alphabet holds JSON's structural characters, digits, the letters of numbers and
        // literals, a blank and a few bytes outside ASCII.
        const QByteArray alfabeto = "{}[]\":,\\0123456789.eE+-tfnu \xff\xc3\xa9\xed";
        QRandomGenerator azar(13);
        int distintos = 0;
        for (int k = 0; k < 6000; ++k) {
            QByteArray t = semillas.at(k % semillas.size());
            // One to three changes are made: overwrite a byte, drop a byte, insert an alphabet
            // byte, or copy 0 to 7 bytes from p in place. Both seeds are far longer than three
            // bytes and each change removes at most one, so t is never empty when
            // bounded(t.size()) picks p.
            const int cambios = 1 + int(azar.bounded(3));
            for (int c = 0; c < cambios; ++c) {
                const int p = int(azar.bounded(t.size()));
                switch (azar.bounded(4)) {
                case 0: t[p] = alfabeto.at(azar.bounded(alfabeto.size())); break;
                case 1: t.remove(p, 1); break;
                case 2: t.insert(p, alfabeto.at(azar.bounded(alfabeto.size()))); break;
                default: t.insert(p, t.mid(p, int(azar.bounded(8)))); break;
                }
            }
            const QString esperado = resumenRef(t);
            if (!esperado.startsWith(QLatin1String("ilegible")))
                ++distintos;
            const QString obtenido = resumenNuevo(t);
            if (obtenido != esperado)
                QFAIL(qPrintable(QStringLiteral("texto %1\nnuevo      %2\nreferencia %3").arg(QString::fromLatin1(t.toHex()), obtenido, esperado)));
        }
        // Both kinds of outcome were exercised.
        QVERIFY(distintos > 300);
        QVERIFY(distintos < 5700);
    }

    // Entries put, replaced and removed by the program write the same bytes as
    // in the reference, and read back into the same index.
    void cambiosYVueltaCompleta()
    {
        const QStringList claves{QStringLiteral("a.txt"), QStringLiteral("Docs/ñ.txt"), QStringLiteral("x\"y\\z"), QStringLiteral("\t\n"),
                                 QString(QChar(0xD800)) + QStringLiteral("s"), QStringLiteral("?s"), QString(QChar(0xDC00)),
                                 QStringLiteral("😀"), QString(QChar(0))};
        QRandomGenerator azar(7);
        IndiceSync nuevo;
        Referencia ref;
        // The text saves keep from one to the next, brought up to date each time.
        TextoIndice guardado;
        nuevo.carpetas.poner(QStringLiteral("D"), QStringLiteral("5"));
        ref.carpetas.poner(QStringLiteral("D"), QStringLiteral("5"));
        for (int k = 0; k < 1500; ++k) {
            const QString clave = claves.at(azar.bounded(claves.size()));
            // bounded(8) gives 0 to 7. Cases 5 and 6 append (a chance of 2 in 8). Case 0 removes,
            // 1 replaces with a parsed entry, 2 with a raw one, and 3 with a partial one. Cases 4
            // and 7 remove every key sharing a first code unit.
            switch (azar.bounded(8)) {
            case 5:
            case 6: {
                // A new path at the end, the way a first sync grows the index.
                const QString otra = QStringLiteral("nuevo%1/").arg(k) + clave;
                nuevo.archivos.poner(otra, EntradaArchivo::nueva(QString::number(k), k, k));
                ref.archivos.poner(otra, EntradaArchivo::nueva(QString::number(k), k, k));
                if (k % 3 == 0) {
                    nuevo.carpetas.poner(QStringLiteral("nuevo%1").arg(k), QString::number(k));
                    ref.carpetas.poner(QStringLiteral("nuevo%1").arg(k), QString::number(k));
                }
                // The version changes only when this case falls on a multiple of 50. For example,
                // k = 100 sets version 2 on both indexes.
                if (k % 50 == 0)
                    nuevo.version = ref.version = int(k / 50);
                break;
            }
            case 0: {
                nuevo.archivos.quitar(clave);
                ref.archivos.quitar(clave);
                break;
            }
            case 1: {
                // An id of another length: the record's bytes move.
                const EntradaArchivo e = EntradaArchivo::nueva(QString(int(azar.bounded(40)), QLatin1Char('i')) + clave, k, -k);
                nuevo.archivos.poner(clave, e);
                ref.archivos.poner(clave, e);
                break;
            }
            case 2: {
                const QByteArray crudo = R"({"raro":)" + QByteArray::number(k) + "}";
                // Only the raw bytes are set, so both writers must write them verbatim.
                const EntradaArchivo e{std::nullopt, std::nullopt, std::nullopt, true, crudo};
                nuevo.archivos.poner(clave, e);
                ref.archivos.poner(clave, e);
                break;
            }
            case 3: {
                // No raw bytes and only one numeric field, so the canonical writer must supply
                // defaults for the fields that are missing.
                const EntradaArchivo e{std::nullopt, k, std::nullopt, true, {}};
                nuevo.archivos.poner(clave, e);
                ref.archivos.poner(clave, e);
                break;
            }
            default: {
                // left(1) of a key that starts with a lone surrogate is that surrogate alone, so
                // the removal must also handle unpaired code units.
                const QString inicio = claves.at(azar.bounded(claves.size())).left(1);
                nuevo.archivos.quitarSi([&](const QString &c) { return c.startsWith(inicio); });
                ref.archivos.quitarSi([&](const QString &c) { return c.startsWith(inicio); });
            }
            }
            // After every step the keys, the size, the written bytes, escritoIgual() and the kept
            // text must all agree with the reference.
            QCOMPARE(nuevo.archivos.claves(), ref.archivos.claves());
            QCOMPARE(nuevo.archivos.size(), ref.archivos.size());
            const QByteArray escrito = nuevo.escribir();
            QCOMPARE(escrito, escribirRef(ref));
            QVERIFY(nuevo.escritoIgual(escrito));
            nuevo.escribirEn(guardado);
            QCOMPARE(guardado.texto, escrito);
            // Every 100 steps, a copy that differs writes into the same TextoIndice. Then the
            // original writes again and must restore exactly its own bytes.
            if (k % 100 == 0) {
                // A copy goes its own way: the kept text follows whichever it is given.
                IndiceSync copia = nuevo;
                copia.archivos.poner(QStringLiteral("solo en la copia"), EntradaArchivo::nueva(QStringLiteral("c"), 1, 1));
                copia.escribirEn(guardado);
                QCOMPARE(guardado.texto, copia.escribir());
                nuevo.escribirEn(guardado);
                QCOMPARE(guardado.texto, escrito);
            }
            // Removing the last byte must make escritoIgual() fail.
            if (!escrito.isEmpty())
                QVERIFY(!nuevo.escritoIgual(escrito.chopped(1)));
            // Read back: the same bytes again, except where an unpaired
            // surrogate was written as '?' and now names another entry.
            QCOMPARE(IndiceSync::leer(escrito).escribir(), escribirRef(leerRef(escrito)));
            // Any '?' in the text, even one inside an id, skips the strict comparison.
            if (!escrito.contains('?'))
                QCOMPARE(IndiceSync::leer(escrito).escribir(), escrito);
        }
    }

    // 20000 entries in 100 folders. The written text exceeds 4 × 65536 = 262144 bytes, so
    // escritoIgual() must compare more than four 64 KiB pieces.
    void unIndiceGrandeSeEscribeYComparaPorTrozos()
    {
        IndiceSync indice;
        for (int k = 0; k < 20000; ++k)
            indice.archivos.poner(QStringLiteral("carpeta%1/archivo%2.txt").arg(k % 100).arg(k), EntradaArchivo::nueva(QString::number(k), k, 1700000000000 + k));
        const QByteArray escrito = indice.escribir();
        QVERIFY(escrito.size() > 4 * 65536);
        QVERIFY(indice.escritoIgual(escrito));
        QByteArray cambiado = escrito;
        // Offset 3 × 65536 + 5 = 196613 lies in the fourth piece. Swapping between 'x' and 'y'
        // guarantees that the byte changes whatever it was before.
        cambiado[3 * 65536 + 5] = cambiado[3 * 65536 + 5] == 'x' ? 'y' : 'x';
        QVERIFY(!indice.escritoIgual(cambiado));
        QVERIFY(!indice.escritoIgual(escrito + " "));
        const IndiceSync leido = IndiceSync::leer(escrito);
        QCOMPARE(leido.escribir(), escrito);
        // k = 107 gives folder 107 % 100 = 7, so this key exists with id "107". File 108 lives
        // under carpeta8, which is why the next check finds no such key under carpeta7.
        QCOMPARE(leido.archivos.valor(QStringLiteral("carpeta7/archivo107.txt"))->id, QString("107"));
        QVERIFY(!leido.archivos.contiene(QStringLiteral("carpeta7/archivo108.txt")));
    }
};

QTEST_GUILESS_MAIN(TestLector)
#include "tst_lector.moc"
