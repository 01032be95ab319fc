/*
 * Reads a reply body that is a JSON array of objects straight into VexoItem values, walking the
 * bytes once instead of building a QJsonDocument. Lector keeps a cursor _p that each helper
 * advances past what it consumed; item() reads one object's members through valor(), which uses
 * texto(), numero() and literal(). Any text outside the grammar it accepts throws Abandono, which
 * leerListadoDirecto turns into an empty optional, so a caller gets every item or no list. Texts
 * stay views into the body, or into _buffer when escaped, until an item keeps them.
 */
#include "service/listado_json.h"
#include "service/json_util.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QJsonValue>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {
// Thrown inside the reader when the text is not one it takes.
struct Abandono {};

// The members an item reads; each may come once.
enum Miembro : unsigned {
    // Each known member has its own bit so item() can record in one mask which members it has
    // seen.
    kId = 1u << 0,
    kIdAlt = 1u << 1,
    kNombre = 1u << 2,
    kTipo = 1u << 3,
    kTamano = 1u << 4,
    kPreview = 1u << 5,
    kImagen = 1u << 6,
    kPropio = 1u << 7,
    kVista = 1u << 8,
    kArea = 1u << 9,
    kAmbito = 1u << 10,
    kFecha = 1u << 11,
    // Zero, so unknown keys never set a bit and may repeat freely.
    kOtro = 0,
};

Miembro miembroDe(QByteArrayView clave)
{
    // Matching is exact and case-sensitive over the whole key: "ID" or "id " give kOtro.
    static const struct {
        const char *nombre;
        Miembro miembro;
    } tabla[] = {
        {"id", kId},           {"_id", kIdAlt},     {"name", kNombre},         {"type", kTipo},
        {"size", kTamano},     {"preview", kPreview}, {"img_preview", kImagen}, {"propio", kPropio},
        {"vista", kVista},     {"area_id", kArea},  {"ambito", kAmbito},       {"updated_at", kFecha},
    };
    for (const auto &t : tabla) {
        if (clave == QByteArrayView(t.nombre))
            return t.miembro;
    }
    return kOtro;
}

// One scalar member value as read.
struct Valor {
    // Stays Nulo for null, and for a stepped-over object or array.
    enum Tipo { Texto, Numero, Verdadero, Falso, Nulo } tipo = Nulo;
    QByteArrayView texto; // Texto: its UTF-8 bytes (valid until the next text is read)
    double numero = 0;
};

// "2026-12-01T10:00:00.000Z" or without the milliseconds, the form the service
// writes; anything else goes through QDateTime's own ISO reading.
std::optional<QDateTime> fechaDe(QByteArrayView t)
{
    // Reads n decimal digits starting at desde into valor; false at the first non-digit.
    const auto digitos = [&t](qsizetype desde, qsizetype n, int &valor) {
        valor = 0;
        for (qsizetype k = desde; k < desde + n; ++k) {
            const char c = t[k];
            if (c < '0' || c > '9')
                return false;
            valor = valor * 10 + (c - '0');
        }
        return true;
    };
    int anio, mes, dia, hora, minuto, segundo, ms = 0;
    // The size tests come first in the && chain, so every index read after them lies inside t; a
    // 20-byte text has no milliseconds and a 24-byte one needs '.' and three digits at offsets 19
    // to 23.
    const bool forma = (t.size() == 20 || (t.size() == 24 && t[19] == '.' && digitos(20, 3, ms))) && t[4] == '-'
        && t[7] == '-' && t[10] == 'T' && t[13] == ':' && t[16] == ':' && t.back() == 'Z' && digitos(0, 4, anio)
        && digitos(5, 2, mes) && digitos(8, 2, dia) && digitos(11, 2, hora) && digitos(14, 2, minuto)
        && digitos(17, 2, segundo);
    if (forma) {
        // A well-formed text with month 13 or hour 25 yields an invalid QDate or QTime and goes on
        // to the general ISO reading below.
        const QDate d(anio, mes, dia);
        const QTime h(hora, minuto, segundo, ms);
        if (d.isValid() && h.isValid())
            return QDateTime(d, h, Qt::UTC);
    }
    const QString texto = QString::fromUtf8(t);
    // With milliseconds first, then without; nullopt when neither reads the text.
    QDateTime d = QDateTime::fromString(texto, Qt::ISODateWithMs);
    if (!d.isValid())
        d = QDateTime::fromString(texto, Qt::ISODate);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

class Lector {
public:
    // Both the body's bytes and _base are held by pointer or reference, so the Lector must not
    // outlive cuerpo or urlBase.
    Lector(const QByteArray &cuerpo, const QString &base)
        : _p(cuerpo.constData()), _fin(cuerpo.constData() + cuerpo.size()), _base(base)
    {
    }

    QList<VexoItem> leer()
    {
        QList<VexoItem> items;
        // The body must be an array; "[]" yields an empty list.
        esperar('[');
        if (mirar() == ']') {
            ++_p;
        } else {
            while (true) {
                items.append(item());
                const char c = mirar();
                // The separator is consumed before it is checked: for "[{},]" the next item() sees
                // ']' where it expects '{' and refuses.
                ++_p;
                if (c == ']')
                    break;
                if (c != ',')
                    throw Abandono{};
            }
        }
        // Only whitespace may follow the closing bracket.
        espacios();
        if (_p != _fin)
            throw Abandono{};
        return items;
    }

private:
    void espacios()
    {
        while (_p < _fin && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t'))
            ++_p;
    }
    char mirar()
    {
        espacios();
        // Throwing at the end means callers may dereference the returned position without checking
        // _fin themselves.
        if (_p >= _fin)
            throw Abandono{};
        return *_p;
    }
    void esperar(char c)
    {
        if (mirar() != c)
            throw Abandono{};
        ++_p;
    }

    // One UTF-8 sequence past its first byte (at least 0x80): a character
    // QString::fromUtf8 keeps as it is, neither overlong, nor a surrogate,
    // nor past U+10FFFF, nor a noncharacter.
    void utf8()
    {
        // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF match no branch and are refused; 0xC0 and 0xC1
        // could only start overlong two-byte forms.
        const auto c = uchar(*_p);
        int mas;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            mas = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            mas = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            mas = 3;
            cp = c & 0x07;
        } else {
            throw Abandono{};
        }
        // The lead byte and all mas continuation bytes must lie before _fin.
        if (_fin - _p <= mas)
            throw Abandono{};
        for (int k = 1; k <= mas; ++k) {
            const auto b = uchar(_p[k]);
            if ((b & 0xC0) != 0x80)
                throw Abandono{};
            cp = (cp << 6) | (b & 0x3F);
        }
        // E0 80 80 decodes below 0x800 and ED A0 80 to 0xD800, both refused; the mask test refuses
        // U+FFFE, U+FFFF and their like in every plane, such as U+1FFFE.
        if ((mas == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (mas == 3 && (cp < 0x10000 || cp > 0x10FFFF))
            || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE)
            throw Abandono{};
        _p += mas + 1;
    }

    // A JSON text at the read position; its bytes with the escapes resolved.
    QByteArrayView texto()
    {
        esperar('"');
        const char *inicio = _p;
        bool escapes = false;
        while (true) {
            if (_p >= _fin)
                throw Abandono{};
            const auto c = uchar(*_p);
            if (c == '"')
                break;
            // Raw control bytes are not allowed inside a JSON text.
            if (c < 0x20)
                throw Abandono{};
            if (c == '\\') {
                escapes = true;
                if (++_p >= _fin || !std::char_traits<char>::find("\"\\/bfnrt", 8, *_p))
                    throw Abandono{};
                ++_p;
            } else if (c >= 0x80) {
                utf8();
            } else {
                ++_p;
            }
        }
        // Without escapes the returned view points straight into the body.
        const QByteArrayView crudo(inicio, _p - inicio);
        ++_p;
        if (!escapes)
            return crudo;
        _buffer.clear();
        for (qsizetype k = 0; k < crudo.size(); ++k) {
            char c = crudo[k];
            if (c == '\\') {
                // The scan above guaranteed a byte after every backslash, so ++k stays inside
                // crudo; "a\/b" becomes "a/b".
                switch (crudo[++k]) {
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                default: c = crudo[k]; break; // '"', '\\' and '/' stand for themselves
                }
            }
            _buffer.append(c);
        }
        return _buffer;
    }

    // Follows JSON's number grammar: "01" reads as 0, leaving '1' for the caller, which expects
    // ',' or a closer and refuses.
    double numero()
    {
        const char *inicio = _p;
        const auto cifras = [this] {
            const char *desde = _p;
            while (_p < _fin && *_p >= '0' && *_p <= '9')
                ++_p;
            if (_p == desde)
                throw Abandono{};
        };
        if (*_p == '-')
            ++_p;
        if (_p < _fin && *_p == '0')
            ++_p;
        else
            cifras();
        if (_p < _fin && *_p == '.') {
            ++_p;
            cifras();
        }
        if (_p < _fin && (*_p == 'e' || *_p == 'E')) {
            ++_p;
            if (_p < _fin && (*_p == '+' || *_p == '-'))
                ++_p;
            cifras();
        }
        double d = 0;
        // from_chars must use exactly the bytes scanned; a value out of double's range such as
        // 1e400 fails here.
        const auto r = std::from_chars(inicio, _p, d);
        if (r.ec != std::errc() || r.ptr != _p || !std::isfinite(d))
            throw Abandono{};
        return d;
    }

    void literal(const char *palabra)
    {
        const QByteArrayView p(palabra);
        // "tru" at the end of the body or "trux" both refuse.
        if (_fin - _p < p.size() || QByteArrayView(_p, p.size()) != p)
            throw Abandono{};
        _p += p.size();
    }

    // A scalar value; objects and arrays are stepped over when `anidado` allows
    // them (and then read as null, which no caller uses), otherwise refused.
    Valor valor(bool anidado, int profundidad = 0)
    {
        Valor v;
        const char c = mirar();
        if (c == '"') {
            v.tipo = Valor::Texto;
            v.texto = texto();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            v.tipo = Valor::Numero;
            v.numero = numero();
        } else if (c == 't') {
            literal("true");
            v.tipo = Valor::Verdadero;
        } else if (c == 'f') {
            literal("false");
            v.tipo = Valor::Falso;
        } else if (c == 'n') {
            literal("null");
        } else if ((c == '{' || c == '[') && anidado && profundidad < 64) {
            ++_p;
            const char cierre = c == '{' ? '}' : ']';
            if (mirar() == cierre) {
                ++_p;
                return v;
            }
            while (true) {
                if (cierre == '}') {
                    // Keys of a stepped-over object are read and validated but dropped.
                    texto();
                    esperar(':');
                }
                valor(true, profundidad + 1);
                const char s = mirar();
                ++_p;
                if (s == cierre)
                    break;
                if (s != ',')
                    throw Abandono{};
            }
        } else {
            throw Abandono{};
        }
        return v;
    }

    // A member's value in its text form (textoDe); none when null.
    std::optional<QString> comoTexto(const Valor &v)
    {
        switch (v.tipo) {
        case Valor::Texto:
            return QString::fromUtf8(v.texto);
        case Valor::Numero:
            // Numbers pass through textoDe, so 7.0 becomes "7" and 1.5 becomes "1.5".
            return textoDe(QJsonValue(v.numero));
        case Valor::Verdadero:
            return QStringLiteral("true");
        case Valor::Falso:
            return QStringLiteral("false");
        case Valor::Nulo:
            break;
        }
        return std::nullopt;
    }

    // A text member that many items share ("ambito", "vista"): the same text
    // as the item before shares its string.
    struct Compartido {
        QByteArray bytes;
        QString texto;
        bool hay = false;
    };
    // Only the immediately previous value is remembered: "a", "a" share one string, while "a",
    // "b", "a" make three.
    static QString compartido(QByteArrayView bytes, Compartido &ultimo)
    {
        if (!ultimo.hay || ultimo.bytes != bytes) {
            ultimo.bytes = bytes.toByteArray();
            ultimo.texto = QString::fromUtf8(bytes);
            ultimo.hay = true;
        }
        return ultimo.texto;
    }

    VexoItem item()
    {
        esperar('{');
        VexoItem it;
        std::optional<QString> id, idAlt, nombre, ambito;
        // Mask of Miembro bits for the members already read in this object.
        unsigned vistos = 0;
        if (mirar() == '}') {
            ++_p;
        } else {
            while (true) {
                const Miembro m = miembroDe(texto());
                esperar(':');
                // {"id":1,"id":2} refuses the whole body.
                if (m != kOtro && (vistos & m))
                    throw Abandono{}; // which one QJsonDocument keeps is its business
                vistos |= m;
                // Nested values are stepped over only where an item does not look.
                const Valor v = valor(m == kOtro || m == kImagen || m == kPropio || m == kFecha || m == kTipo);
                switch (m) {
                case kId:
                    // A null id gives nullopt, the same as an absent one.
                    id = comoTexto(v);
                    break;
                case kIdAlt:
                    idAlt = comoTexto(v);
                    break;
                case kNombre:
                    nombre = comoTexto(v);
                    break;
                case kAmbito:
                    if (v.tipo == Valor::Texto)
                        ambito = compartido(v.texto, _ambito);
                    else
                        ambito = comoTexto(v);
                    break;
                case kTipo:
                    // Only the exact text "folder" marks a folder; any other value leaves
                    // esCarpeta false.
                    it.esCarpeta = v.tipo == Valor::Texto && v.texto == QByteArrayView("folder");
                    break;
                case kTamano:
                    if (v.tipo == Valor::Numero) {
                        // Past 2^53 bytes a JSON number no longer counts bytes exactly: unknown.
                        constexpr double kMayor = 9007199254740992.0;
                        // A fraction is cut off (10.7 stores 10); negatives and sizes past 2^53
                        // store 0.
                        it.tamano = v.numero >= 0 && v.numero <= kMayor ? qint64(v.numero) : 0;
                    } else if (v.tipo != Valor::Nulo) {
                        throw Abandono{}; // the general path names the fault
                    }
                    break;
                case kPreview:
                case kVista:
                case kArea: {
                    if (v.tipo != Valor::Texto && v.tipo != Valor::Nulo)
                        throw Abandono{};
                    // Chooses which optional to fill; null leaves it untouched.
                    std::optional<QString> &campo = m == kPreview ? it.preview : m == kVista ? it.vista : it.areaId;
                    if (v.tipo == Valor::Texto)
                        campo = m == kVista ? compartido(v.texto, _vista) : QString::fromUtf8(v.texto);
                    break;
                }
                case kImagen:
                    // Only texts beginning "storage/" are kept, joined to the base with a slash:
                    // base B and "storage/a.png" give "B/storage/a.png".
                    if (v.tipo == Valor::Texto && v.texto.startsWith("storage/"))
                        it.imagen = _base + QLatin1Char('/') + QString::fromUtf8(v.texto);
                    break;
                case kPropio:
                    // Every value except false, null and stepped-over ones included, sets propio.
                    it.propio = v.tipo != Valor::Falso;
                    break;
                case kFecha:
                    if (v.tipo == Valor::Texto)
                        it.actualizado = fechaDe(v.texto);
                    break;
                case kOtro:
                    break;
                }
                const char c = mirar();
                ++_p;
                if (c == '}')
                    break;
                if (c != ',')
                    throw Abandono{};
            }
        }
        // "id" wins over "_id" when not null; with both null or absent the id is empty.
        it.id = id ? *id : idAlt.value_or(QString());
        // A missing or null name is shown as "Sin nombre".
        it.nombre = nombre ? *nombre : QStringLiteral("Sin nombre");
        it.ambito = ambito.value_or(QString());
        return it;
    }

    // Read position; only ever moves forward and never past _fin.
    const char *_p;
    const char *const _fin;
    const QString &_base;
    // Holds the last escaped text; each escaped text overwrites it.
    QByteArray _buffer;
    // Remembered per listing, across items, for compartido.
    Compartido _ambito, _vista;
};
}

std::optional<QList<VexoItem>> leerListadoDirecto(const QByteArray &cuerpo, const QString &urlBase)
{
    try {
        // Abandono escapes only from inside the Lector, so any refusal yields nullopt rather than
        // a partial list.
        return Lector(cuerpo, urlBase).leer();
    } catch (const Abandono &) {
        return std::nullopt;
    }
}
