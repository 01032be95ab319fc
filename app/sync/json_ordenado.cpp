/*
 * A small JSON reader and writer that keep enough of the source to reproduce it. Lector parses by
 * hand from a byte view and records where each value starts and ends, so callers can recover its
 * exact text. It keeps members in source order, and for numbers stores a double and also a 64-bit
 * integer when no fraction or exponent was written. leerJson checks UTF-8 first and requires the
 * whole text to be one value; leerValorJson reads one value from a given position and moves that
 * position past it. compactarJson strips blanks outside strings, and escribirTextoJson quotes text
 * with only the escapes JSON requires.
 */
#include "sync/json_ordenado.h"

#include <QStringDecoder>

#include <cstring>

#include <cmath>
#include <limits>

namespace {

class Lector {
public:
    explicit Lector(QByteArrayView t, qsizetype desde = 0) : _t(t), _p(desde) {}

    // One value where the reader stands, nested this deep.
    bool unValor(ValorJson &v, int profundidad) { return valor(v, profundidad); }
    qsizetype posicion() const { return _p; }

    bool documento(ValorJson &v)
    {
        blancos();
        if (!valor(v, 0))
            return false;
        blancos();
        return _p == _t.size();
    }

private:
    // Deeper nesting fails the parse, which bounds the mutual recursion of valor, objeto and
    // lista.
    static constexpr int kProfundidadMaxima = 512;

    void blancos()
    {
        while (_p < _t.size()) {
            const char c = _t[_p];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++_p;
        }
    }

    bool literal(const char *palabra)
    {
        const qsizetype n = qsizetype(std::strlen(palabra));
        if (_t.size() - _p < n || _t.sliced(_p, n) != QByteArrayView(palabra, n))
            return false;
        _p += n;
        return true;
    }

    bool valor(ValorJson &v, int profundidad)
    {
        if (profundidad > kProfundidadMaxima || _p >= _t.size())
            return false;
        // inicio and fin are set even when parsing fails; fin then marks where it stopped.
        v.inicio = _p;
        bool ok = false;
        switch (_t[_p]) {
        case '{':
            ok = objeto(v, profundidad);
            break;
        case '[':
            ok = lista(v, profundidad);
            break;
        case '"':
            v.tipo = ValorJson::Tipo::Texto;
            ok = texto(v.texto);
            break;
        case 't':
            v.tipo = ValorJson::Tipo::Booleano;
            v.booleano = true;
            ok = literal("true");
            break;
        case 'f':
            v.tipo = ValorJson::Tipo::Booleano;
            ok = literal("false");
            break;
        case 'n':
            ok = literal("null");
            break;
        default:
            // Anything else is tried as a number, which fails on a start that is not a minus or
            // digit.
            ok = numero(v);
        }
        v.fin = _p;
        return ok;
    }

    bool objeto(ValorJson &v, int profundidad)
    {
        v.tipo = ValorJson::Tipo::Objeto;
        ++_p;
        blancos();
        if (_p < _t.size() && _t[_p] == '}') {
            ++_p;
            return true;
        }
        while (true) {
            blancos();
            if (_p >= _t.size() || _t[_p] != '"')
                return false;
            // Members are appended in order, so duplicate names stay side by side and the caller
            // decides which one wins.
            std::pair<QString, ValorJson> m;
            if (!texto(m.first))
                return false;
            blancos();
            if (_p >= _t.size() || _t[_p] != ':')
                return false;
            ++_p;
            blancos();
            if (!valor(m.second, profundidad + 1))
                return false;
            v.miembros.append(std::move(m));
            blancos();
            if (_p >= _t.size())
                return false;
            if (_t[_p] == ',') {
                ++_p;
                continue;
            }
            if (_t[_p] == '}') {
                ++_p;
                return true;
            }
            return false;
        }
    }

    bool lista(ValorJson &v, int profundidad)
    {
        v.tipo = ValorJson::Tipo::Lista;
        ++_p;
        blancos();
        if (_p < _t.size() && _t[_p] == ']') {
            ++_p;
            return true;
        }
        while (true) {
            blancos();
            ValorJson e;
            if (!valor(e, profundidad + 1))
                return false;
            v.elementos.append(std::move(e));
            blancos();
            if (_p >= _t.size())
                return false;
            if (_t[_p] == ',') {
                ++_p;
                continue;
            }
            if (_t[_p] == ']') {
                ++_p;
                return true;
            }
            return false;
        }
    }

    static int hex(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool texto(QString &salida)
    {
        ++_p; // opening quote
        // Text without escapes is decoded straight from the source slice in one step.
        const qsizetype desde = _p;
        // Fast path: no escapes.
        while (_p < _t.size()) {
            const unsigned char c = uchar(_t[_p]);
            if (c == '"') {
                salida = QString::fromUtf8(_t.sliced(desde, _p - desde));
                ++_p;
                return true;
            }
            if (c == '\\' || c < 0x20)
                break;
            ++_p;
        }
        QByteArray utf8(_t.sliced(desde, _p - desde).toByteArray());
        QString acumulado;
        while (_p < _t.size()) {
            const unsigned char c = uchar(_t[_p]);
            if (c == '"') {
                ++_p;
                salida = acumulado + QString::fromUtf8(utf8);
                return true;
            }
            if (c < 0x20)
                return false;
            if (c != '\\') {
                utf8 += char(c);
                ++_p;
                continue;
            }
            if (++_p >= _t.size())
                return false;
            const char e = _t[_p++];
            switch (e) {
            case '"': utf8 += '"'; break;
            case '\\': utf8 += '\\'; break;
            case '/': utf8 += '/'; break;
            case 'b': utf8 += '\b'; break;
            case 'f': utf8 += '\f'; break;
            case 'n': utf8 += '\n'; break;
            case 'r': utf8 += '\r'; break;
            case 't': utf8 += '\t'; break;
            case 'u': {
                if (_t.size() - _p < 4)
                    return false;
                int u = 0;
                for (int k = 0; k < 4; ++k) {
                    const int h = hex(_t[_p + k]);
                    if (h < 0)
                        return false;
                    u = u * 16 + h;
                }
                _p += 4;
                // Escaped code units go through UTF-16 so surrogate pairs join up.
                acumulado += QString::fromUtf8(utf8);
                utf8.clear();
                acumulado += QChar(char16_t(u));
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    bool numero(ValorJson &v)
    {
        v.tipo = ValorJson::Tipo::Numero;
        const qsizetype desde = _p;
        auto digito = [&] { return _p < _t.size() && _t[_p] >= '0' && _t[_p] <= '9'; };
        if (_p < _t.size() && _t[_p] == '-')
            ++_p;
        if (!digito())
            return false;
        // A leading zero stands alone: for 012 the number ends after the 0, and the enclosing
        // object or list then fails on the 1.
        if (_t[_p] == '0')
            ++_p;
        else
            while (digito())
                ++_p;
        // fraccion marks any fraction or exponent; such numbers never get an integer value, even a
        // whole one like 1e3.
        bool fraccion = false;
        if (_p < _t.size() && _t[_p] == '.') {
            fraccion = true;
            ++_p;
            if (!digito())
                return false;
            while (digito())
                ++_p;
        }
        if (_p < _t.size() && (_t[_p] == 'e' || _t[_p] == 'E')) {
            fraccion = true;
            ++_p;
            if (_p < _t.size() && (_t[_p] == '+' || _t[_p] == '-'))
                ++_p;
            if (!digito())
                return false;
            while (digito())
                ++_p;
        }
        const QByteArray texto = _t.sliced(desde, _p - desde).toByteArray();
        bool ok = false;
        v.numero = texto.toDouble(&ok);
        // A conversion that reports failure is still accepted when the result is infinite, so an
        // out-of-range literal such as 1e400 reads as infinity.
        if (!ok && !std::isinf(v.numero))
            return false;
        if (!fraccion) {
            // entero becomes false when the digits overflow qint64, for example
            // 9223372036854775808, leaving only the double.
            v.valorEntero = texto.toLongLong(&v.entero);
        }
        return true;
    }

    QByteArrayView _t;
    qsizetype _p = 0;
};

}

std::optional<qint64> ValorJson::comoEntero() const
{
    if (tipo != Tipo::Numero)
        return std::nullopt;
    if (entero)
        return valorEntero;
    // A whole double below 9.2e18 in magnitude fits qint64 exactly: 1e3 gives 1000, while 1.5
    // gives nothing.
    if (std::isfinite(numero) && std::floor(numero) == numero && std::fabs(numero) < 9.2e18)
        return qint64(numero);
    return std::nullopt;
}

QString ValorJson::comoTexto(QByteArrayView fuente) const
{
    switch (tipo) {
    case Tipo::Texto:
        return texto;
    case Tipo::Numero:
        if (auto n = comoEntero())
            return QString::number(*n);
        // 17 significant digits are enough for the double to read back to the same value.
        return QString::number(numero, 'g', 17);
    default:
        // Objects, lists, booleans and null come back as their compacted source text.
        return QString::fromUtf8(compactarJson(fuente.sliced(inicio, fin - inicio)));
    }
}

std::optional<ValorJson> leerJson(QByteArrayView utf8)
{
    // Stateless decoding of the whole input only checks that it is valid UTF-8; the decoded text
    // is thrown away.
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString comprobado = decodificador.decode(utf8);
    Q_UNUSED(comprobado);
    if (decodificador.hasError())
        return std::nullopt;
    ValorJson v;
    Lector lector(utf8);
    if (!lector.documento(v))
        return std::nullopt;
    return v;
}

std::optional<ValorJson> leerValorJson(QByteArrayView utf8, qsizetype &posicion, int profundidad)
{
    ValorJson v;
    // Unlike leerJson, this does no UTF-8 check; the caller must have checked the bytes.
    Lector lector(utf8, posicion);
    if (!lector.unValor(v, profundidad))
        return std::nullopt;
    // posicion moves only on success, so a failed read leaves the caller's position where it was.
    posicion = lector.posicion();
    return v;
}

QByteArray compactarJson(QByteArrayView texto)
{
    QByteArray salida;
    salida.reserve(texto.size());
    bool enTexto = false;
    for (qsizetype k = 0; k < texto.size(); ++k) {
        const char c = texto[k];
        if (enTexto) {
            salida += c;
            // A backslash copies the next byte with it, so an escaped quote does not end the
            // string.
            if (c == '\\' && k + 1 < texto.size())
                salida += texto[++k];
            else if (c == '"')
                enTexto = false;
        } else if (c == '"') {
            enTexto = true;
            salida += c;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            salida += c;
        }
    }
    return salida;
}

void escribirTextoJson(QByteArray &salida, const QString &texto)
{
    static const char kHex[] = "0123456789abcdef";
    salida += '"';
    // Works on UTF-8 bytes: every byte of a multibyte sequence is 0x80 or above and passes through
    // unchanged; the slash is not escaped.
    const QByteArray utf8 = texto.toUtf8();
    for (const char c : utf8) {
        const unsigned char u = uchar(c);
        switch (c) {
        case '"': salida += "\\\""; break;
        case '\\': salida += "\\\\"; break;
        case '\b': salida += "\\b"; break;
        case '\f': salida += "\\f"; break;
        case '\n': salida += "\\n"; break;
        case '\r': salida += "\\r"; break;
        case '\t': salida += "\\t"; break;
        default:
            if (u < 0x20) {
                salida += "\\u00";
                salida += kHex[u >> 4];
                salida += kHex[u & 0xf];
            } else {
                salida += c;
            }
        }
    }
    salida += '"';
}
