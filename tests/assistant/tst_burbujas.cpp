// The clean-up of answer text and what a bubble shows for a message.

#include "assistant/burbuja.h"
#include "assistant/limpio.h"

#include <QJsonDocument>
#include <QTest>

// Covers the pure functions `limpio` and `burbujaDe`, plus `ModeloMensajes` recomputing its
// reportable flag.
class TstBurbujas : public QObject {
    Q_OBJECT

    static QJsonObject json(const char *texto) { return QJsonDocument::fromJson(texto).object(); }

private Q_SLOTS:
    // The rows define the clean-up rules. Bold pairs are removed only within a single line. A
    // single asterisk is kept. One to six "#" followed by a space are stripped at a line start;
    // seven are kept. A "-" or "*" followed by a space or newline becomes "•" and keeps its
    // indentation. "-5" is kept.
    void limpia_data()
    {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("salida");
        QTest::newRow("negrita") << "**Nota** importante" << "Nota importante";
        QTest::newRow("dos negritas") << "**a** y **b**" << "a y b";
        QTest::newRow("negrita partida por un salto") << "**a\nb** c" << "**a\nb** c";
        QTest::newRow("cursiva intacta") << "*Nota*" << "*Nota*";
        QTest::newRow("titulo") << "## Resumen" << "Resumen";
        QTest::newRow("titulo en otra linea") << "Hola\n# Uno\n####### siete" << "Hola\nUno\n####### siete";
        QTest::newRow("titulo sin espacio") << "#etiqueta" << "#etiqueta";
        QTest::newRow("lista con sangria") << "  - punto" << "  • punto";
        QTest::newRow("lista anidada") << "- a\n  - b\n    * c" << "• a\n  • b\n    • c";
        QTest::newRow("guion sin espacio") << "-5 grados" << "-5 grados";
        QTest::newRow("asterisco de lista") << "* uno" << "• uno";
        // A bare marker at the end of a line joins the next line after the bullet: "-\nsigue"
        // becomes "• sigue".
        QTest::newRow("marcador y salto") << "-\nsigue" << "• sigue";
        QTest::newRow("negrita dentro de lista") << "- **Total**: 5" << "• Total: 5";
        QTest::newRow("vacio") << "" << "";
    }
    void limpia()
    {
        QFETCH(QString, entrada);
        QFETCH(QString, salida);
        QCOMPARE(limpio(entrada), salida);
    }

    // The rows check each field of a bubble. Every row assumes the message object parsed, since
    // `json` returns an empty object for invalid text.
    void contenido_data()
    {
        QTest::addColumn<QByteArray>("mensaje");
        QTest::addColumn<bool>("hayConversacion");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("botones");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<bool>("reportable");

        // The person's own message is cleaned too, and it is never reportable.
        QTest::newRow("pedido") << QByteArray(R"({"rol":"usuario","texto":"**hola**"})") << true << "usuario"
                                << "hola" << QStringList{} << QStringList{} << false;
        QTest::newRow("respuesta sin listas") << QByteArray(R"({"rol":"asistente","texto":"Sí"})") << true << "asistente"
                                              << "Sí" << QStringList{} << QStringList{} << true;
        QTest::newRow("fuentes vacias sin titulo")
            << QByteArray(R"({"rol":"asistente","texto":"x","fuentes":[],"creados":[]})") << true << "asistente" << "x"
            << QStringList{} << QStringList{} << true;
        // Source names become chips, and a numeric name such as 7 is shown as "7". Created files
        // become "Descargar <name>" buttons; sources produce no buttons.
        QTest::newRow("fuentes y creados")
            << QByteArray(R"({"rol":"asistente","texto":"x","fuentes":[{"id":1,"nombre":"a.txt"},{"id":"2","nombre":7}],
                            "creados":[{"id":"9","nombre":"Documento.md","ambito":""}]})")
            << true << "asistente" << "x" << QStringList{"Descargar Documento.md"} << QStringList{"a.txt", "7"} << true;
        // Text that is only blank is kept as is and cannot be reported.
        QTest::newRow("texto en blanco sin bandera") << QByteArray(R"({"rol":"asistente","texto":"  \n "})") << true
                                                     << "asistente" << "  \n " << QStringList{} << QStringList{} << false;
        QTest::newRow("sin texto") << QByteArray(R"({"rol":"asistente"})") << true << "asistente" << ""
                                   << QStringList{} << QStringList{} << false;
        // The same answer is reportable only when a conversation exists. Compare with the
        // "respuesta sin listas" row above.
        QTest::newRow("sin conversacion sin bandera") << QByteArray(R"({"rol":"asistente","texto":"Sí"})") << false
                                                      << "asistente" << "Sí" << QStringList{} << QStringList{} << false;
        // An unknown role is drawn as an answer but is never reportable.
        QTest::newRow("rol desconocido se dibuja como respuesta sin bandera")
            << QByteArray(R"({"rol":"sistema","texto":"Sí"})") << true << "asistente" << "Sí" << QStringList{}
            << QStringList{} << false;
        QTest::newRow("error") << QByteArray(R"({"rol":"error","texto":"Sin conexión"})") << true << "error"
                               << "Sin conexión" << QStringList{} << QStringList{} << false;
        // A numeric "texto" of 12 is shown as "12" and still counts as reportable text.
        QTest::newRow("texto numerico") << QByteArray(R"({"rol":"asistente","texto":12})") << true << "asistente"
                                        << "12" << QStringList{} << QStringList{} << true;
        QTest::newRow("texto con marcado de HTML queda como esta")
            << QByteArray(R"({"rol":"asistente","texto":"<b>x</b>"})") << false << "asistente" << "<b>x</b>"
            << QStringList{} << QStringList{} << false;
    }
    void contenido()
    {
        QFETCH(QByteArray, mensaje);
        QFETCH(bool, hayConversacion);
        // `burbujaDe` is called directly on the parsed message with the conversation flag.
        const Burbuja b = burbujaDe(json(mensaje), hayConversacion);
        QTEST(b.tipo, "tipo");
        QTEST(b.texto, "texto");
        QTEST(b.botones, "botones");
        QTEST(b.chips, "chips");
        QTEST(b.reportable, "reportable");
    }

    // The flag follows the conversation: none while there is no conversation.
    void banderaSigueLaConversacion()
    {
        // The model recomputes the flag for rows already added each time `setHayConversacion`
        // changes.
        ModeloMensajes m;
        m.agregar(json(R"({"rol":"asistente","texto":"Sí"})"));
        QCOMPARE(m.data(m.index(0), ModeloMensajes::ReportableRol).toBool(), false);
        m.setHayConversacion(true);
        QCOMPARE(m.data(m.index(0), ModeloMensajes::ReportableRol).toBool(), true);
        m.setHayConversacion(false);
        QCOMPARE(m.data(m.index(0), ModeloMensajes::ReportableRol).toBool(), false);
    }
};

// These tests need no GUI application.
QTEST_GUILESS_MAIN(TstBurbujas)
#include "tst_burbujas.moc"
