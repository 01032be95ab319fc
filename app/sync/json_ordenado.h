#pragma once
// A JSON reader that keeps object members in the order the file has them
// (QJsonObject sorts its keys), and the writing side of compact JSON texts.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

struct ValorJson {
    enum class Tipo { Nulo, Booleano, Numero, Texto, Lista, Objeto };
    Tipo tipo = Tipo::Nulo;
    bool booleano = false;
    bool entero = false;   // a number written without fraction or exponent that fits in 64 bits
    qint64 valorEntero = 0;
    double numero = 0;
    QString texto;
    QList<ValorJson> elementos;
    QList<std::pair<QString, ValorJson>> miembros;
    qsizetype inicio = 0;  // where the value's text begins and ends in the source
    qsizetype fin = 0;

    bool esObjeto() const { return tipo == Tipo::Objeto; }
    // The number as a whole number, when it is one (5 and 5.0 alike).
    std::optional<qint64> comoEntero() const;
    // The value in its text form: a text unchanged, anything else as compact JSON.
    QString comoTexto(QByteArrayView fuente) const;
};

// Parses UTF-8 JSON text; none when it is not valid UTF-8 or not valid JSON.
std::optional<ValorJson> leerJson(QByteArrayView utf8);

// Parses the one value that begins at `posicion` of text already known to be
// UTF-8, `profundidad` levels deep, and moves `posicion` past it; none when
// it is not valid JSON.
std::optional<ValorJson> leerValorJson(QByteArrayView utf8, qsizetype &posicion, int profundidad);

// The compact form of a JSON text: the same text without blanks outside strings.
QByteArray compactarJson(QByteArrayView texto);

// Appends a text as a JSON string literal.
void escribirTextoJson(QByteArray &salida, const QString &texto);
