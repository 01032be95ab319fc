/*
 * Stores the map's entries compactly and converts between QString and WTF-8 bytes. Paths and ids
 * are WTF-8 bytes appended to one buffer, each Registro points at its slice, and a power-of-two
 * linear-probing table holds record index plus one. _poner writes a new entry or overwrites an
 * existing one, while _rehacer rebuilds the buffer, the raw-JSON list and the table from a given
 * record list; every removal goes through _rehacer. Replacing or removing an entry, and each copy
 * or move, draws a new edition from one counter shared by every map.
 */
#include "sync/mapa_archivos.h"

#include <QHashFunctions>

#include <atomic>
#include <charconv>

namespace {

// A lead byte 0xED followed by a byte of 0xA0 or more is the WTF-8 form of a surrogate
// U+D800–U+DFFF, while 0xED followed by 0x80–0x9F is ordinary text in U+D000–U+D7FF.
bool surrogadoSuelto(QByteArrayView b, qsizetype k)
{
    return uchar(b[k]) == 0xED && k + 1 < b.size() && uchar(b[k + 1]) >= 0xA0;
}

void ponerEntero(QByteArray &s, qint64 n)
{
    // Any qint64 in decimal, sign included, takes at most 20 characters, so 24 bytes are always
    // enough for to_chars.
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, n);
    s.append(b, r.ptr - b);
}

}

QByteArray wtf8::de(const QString &texto)
{
    QByteArray u = texto.toUtf8();
    // toUtf8 writes an unpaired surrogate as '?': only then is there more to do.
    if (!u.contains('?'))
        return u;
    u.clear();
    const qsizetype n = texto.size();
    for (qsizetype k = 0; k < n; ++k) {
        char32_t c = texto.at(k).unicode();
        if (QChar::isHighSurrogate(c) && k + 1 < n && QChar::isLowSurrogate(texto.at(k + 1).unicode()))
            c = QChar::surrogateToUcs4(char16_t(c), texto.at(++k).unicode());
        ponerUnidad(u, c);
    }
    return u;
}

// Plain UTF-8 encoding by range that does not refuse surrogates: U+D800 takes the three-byte
// branch and gives ED A0 80.
void wtf8::ponerUnidad(QByteArray &s, char32_t c)
{
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

QString wtf8::aTexto(QByteArrayView b)
{
    // One encoded surrogate anywhere sends the whole text through the manual decoder below,
    // because fromUtf8 would not keep that lone unit.
    bool suelto = false;
    for (qsizetype k = 0; k < b.size() && !suelto; ++k)
        suelto = surrogadoSuelto(b, k);
    // fromUtf8 would drop a byte order mark at the start.
    if (!suelto && !b.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(b);
    QString t;
    t.reserve(b.size());
    // The decoder takes each sequence's length from its lead byte alone and does not check
    // continuation bytes. A sequence cut off at the end uses only the bytes present. Worked
    // example: ED A0 80 gives 0xD, then (0xD<<6)|0x20 = 0x360, then 0x360<<6 = 0xD800, which is
    // appended as one lone QChar.
    for (qsizetype k = 0; k < b.size();) {
        const uchar c = uchar(b[k]);
        char32_t u;
        int largo;
        if (c < 0x80) {
            u = c;
            largo = 1;
        } else if (c < 0xE0) {
            u = c & 0x1F;
            largo = 2;
        } else if (c < 0xF0) {
            u = c & 0x0F;
            largo = 3;
        } else {
            u = c & 0x07;
            largo = 4;
        }
        for (int j = 1; j < largo && k + j < b.size(); ++j)
            u = (u << 6) | (uchar(b[k + j]) & 0x3F);
        k += largo;
        // Code points from U+10000 up become a surrogate pair. Everything smaller, decoded
        // surrogates included, becomes a single UTF-16 unit.
        if (u >= 0x10000) {
            t += QChar(QChar::highSurrogate(u));
            t += QChar(QChar::lowSurrogate(u));
        } else {
            t += QChar(char16_t(u));
        }
    }
    return t;
}

void wtf8::escribirJson(QByteArray &s, QByteArrayView b)
{
    static const char kHex[] = "0123456789abcdef";
    s += '"';
    // Runs of bytes that need no escape are copied with one append each. Only a quote, a
    // backslash, a control byte or an encoded surrogate ends a run; other non-ASCII bytes pass
    // through as UTF-8.
    qsizetype limpio = 0; // start of the run not yet copied
    for (qsizetype k = 0; k < b.size(); ++k) {
        const uchar u = uchar(b[k]);
        if (u >= 0x20 && u != '"' && u != '\\' && u != 0xED)
            continue;
        if (u == 0xED && !surrogadoSuelto(b, k))
            continue;
        s.append(b.sliced(limpio, k - limpio));
        limpio = k + 1;
        switch (u) {
        case '"': s += "\\\""; break;
        case '\\': s += "\\\\"; break;
        case '\b': s += "\\b"; break;
        case '\f': s += "\\f"; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        case '\t': s += "\\t"; break;
        // The surrogate's three bytes become one '?', matching what escribirTextoJson writes for
        // the same text. k += 2 together with the loop's ++k steps past all three bytes.
        case 0xED:
            s += '?';
            k += 2;
            limpio = k + 1;
            break;
        default:
            s += "\\u00";
            s += kHex[u >> 4];
            s += kHex[u & 0xf];
        }
    }
    s.append(b.sliced(limpio));
    s += '"';
}

quint64 MapaArchivos::nuevaEdicion()
{
    // One counter serves every map, so no two maps share an edition. The counter is atomic, so
    // callers running at the same time each get a distinct number.
    static std::atomic<quint64> ultima{0};
    return ++ultima;
}

// _edicion is left to its initializer, so a copy gets a fresh edition of its own instead of the
// source's.
MapaArchivos::MapaArchivos(const MapaArchivos &otro)
    : _texto(otro._texto), _registros(otro._registros), _tabla(otro._tabla), _crudos(otro._crudos), _sobrante(otro._sobrante)
{
}

MapaArchivos::MapaArchivos(MapaArchivos &&otro) noexcept
    : _texto(std::move(otro._texto)), _registros(std::move(otro._registros)), _tabla(std::move(otro._tabla)),
      _crudos(std::move(otro._crudos)), _sobrante(otro._sobrante), _edicion(otro._edicion)
{
    // The source is left empty and still usable, with a new edition.
    otro = MapaArchivos();
}

MapaArchivos &MapaArchivos::operator=(const MapaArchivos &otro)
{
    // The object is copied, then move-assigned, so the target takes the copy's fresh edition.
    if (this != &otro)
        *this = MapaArchivos(otro);
    return *this;
}

MapaArchivos &MapaArchivos::operator=(MapaArchivos &&otro) noexcept
{
    if (this == &otro)
        return *this;
    _texto = std::move(otro._texto);
    _registros = std::move(otro._registros);
    _tabla = std::move(otro._tabla);
    _crudos = std::move(otro._crudos);
    _sobrante = otro._sobrante;
    _edicion = otro._edicion;
    // The source is emptied and given a new edition, so its old edition no longer matches anything
    // it holds.
    otro._texto.clear();
    otro._registros.clear();
    otro._tabla.clear();
    otro._crudos.clear();
    otro._sobrante = 0;
    otro._edicion = nuevaEdicion();
    return *this;
}

EntradaArchivo MapaArchivos::_entrada(const Registro &r) const
{
    EntradaArchivo e;
    if (r.marcas & TieneId)
        e.id = wtf8::aTexto(_id(r));
    if (r.marcas & TieneTam)
        e.tam = r.tam;
    if (r.marcas & TieneMod)
        e.mod = r.mod;
    e.esObjeto = r.marcas & EsObjeto;
    if (r.crudo >= 0)
        e.crudo = _crudos.at(r.crudo);
    return e;
}

// Probes linearly from the hash. The mask needs a power-of-two table, and the loop ends because
// _crecer keeps the table no more than about three-quarters full.
size_t MapaArchivos::_hueco(QByteArrayView clave) const
{
    const size_t mascara = _tabla.size() - 1;
    size_t k = qHash(clave) & mascara;
    while (const quint32 i = _tabla[k]) {
        if (_clave(_registros[i - 1]) == clave)
            return k;
        k = (k + 1) & mascara;
    }
    return k;
}

void MapaArchivos::_crecer(size_t minimo)
{
    // Worked sizes: minimo 12 needs 12+4+1 = 17 slots, so the table has 32; minimo 11 needs 15, so
    // it has 16. The table never shrinks here, and a larger table is refilled from every record.
    size_t tam = 16;
    while (tam < minimo + minimo / 3 + 1)
        tam *= 2;
    if (tam <= _tabla.size())
        return;
    _tabla.assign(tam, 0);
    for (size_t i = 0; i < _registros.size(); ++i)
        _tabla[_hueco(_clave(_registros[i]))] = quint32(i + 1);
}

std::optional<EntradaArchivo> MapaArchivos::valor(const QString &clave) const
{
    // With no records the table may still be empty, and _hueco needs at least one slot.
    if (_registros.empty())
        return std::nullopt;
    const quint32 i = _tabla[_hueco(wtf8::de(clave))];
    if (!i)
        return std::nullopt;
    return _entrada(_registros[i - 1]);
}

bool MapaArchivos::contiene(const QString &clave) const
{
    return !_registros.empty() && _tabla[_hueco(wtf8::de(clave))] != 0;
}

void MapaArchivos::_poner(QByteArrayView clave, QByteArrayView id, Registro r, std::optional<QByteArray> crudo)
{
    // The table is grown for one more entry before probing, even when the path is already present,
    // so the slot found stays valid.
    _crecer(_registros.size() + 1);
    const size_t hueco = _hueco(clave);
    r.largoClave = quint32(clave.size());
    r.largoId = quint32(id.size());
    // The path is already present, so the record keeps its index and therefore its place in the
    // order, and the edition changes.
    if (const quint32 i = _tabla[hueco]) {
        _edicion = nuevaEdicion();
        Registro &viejo = _registros[i - 1];
        // The path stays where it was; the id is written after it when it fits.
        if (r.largoId <= viejo.largoId) {
            // The new id overwrites the old one right after the same path, and the bytes it no
            // longer uses count as spare: an old 10-byte id replaced by a 6-byte one leaves 4
            // spare.
            r.desde = viejo.desde;
            std::copy(id.begin(), id.end(), _texto.data() + viejo.desde + viejo.largoClave);
            _sobrante += viejo.largoId - r.largoId;
        } else {
            // The longer id does not fit, so path and id are appended anew and the old slice
            // counts wholly as spare.
            r.desde = quint64(_texto.size());
            _texto.append(clave);
            _texto.append(id);
            _sobrante += viejo.largoClave + viejo.largoId;
        }
        // The raw slot is reused when the new entry has raw JSON, and emptied otherwise. An
        // emptied slot is dropped at the next rebuild.
        r.crudo = viejo.crudo;
        if (crudo) {
            if (r.crudo < 0) {
                r.crudo = qint32(_crudos.size());
                _crudos.append(*crudo);
            } else {
                _crudos[r.crudo] = *crudo;
            }
        } else if (r.crudo >= 0) {
            _crudos[r.crudo].clear();
            r.crudo = -1;
        }
        viejo = r;
        // The buffer is compacted only when spare bytes are both over half of it and over 4096, so
        // a small map is never rebuilt for this reason.
        if (_sobrante > _texto.size() / 2 && _sobrante > 4096)
            _rehacer(std::move(_registros));
        return;
    }
    // A new path is appended at the end of the buffer and of the records, which leaves the edition
    // unchanged.
    r.desde = quint64(_texto.size());
    _texto.append(clave);
    _texto.append(id);
    if (crudo) {
        r.crudo = qint32(_crudos.size());
        _crudos.append(*crudo);
    }
    _registros.push_back(r);
    _tabla[hueco] = quint32(_registros.size());
}

void MapaArchivos::ponerWtf8(QByteArrayView clave, const EntradaArchivo &e)
{
    Registro r;
    QByteArray id;
    if (e.id) {
        r.marcas |= TieneId;
        id = wtf8::de(*e.id);
    }
    if (e.tam) {
        r.marcas |= TieneTam;
        r.tam = *e.tam;
    }
    if (e.mod) {
        r.marcas |= TieneMod;
        r.mod = *e.mod;
    }
    if (e.esObjeto)
        r.marcas |= EsObjeto;
    // An empty crudo means the usual shape, so a replacement without one clears any raw JSON
    // stored before.
    _poner(clave, id, r, e.crudo.isEmpty() ? std::nullopt : std::optional<QByteArray>(e.crudo));
}

void MapaArchivos::ponerUsual(QByteArrayView clave, QByteArrayView id, qint64 tam, qint64 mod)
{
    Registro r;
    r.marcas = TieneId | TieneTam | TieneMod | EsObjeto;
    r.tam = tam;
    r.mod = mod;
    _poner(clave, id, r, std::nullopt);
}

void MapaArchivos::poner(const QString &clave, const EntradaArchivo &entrada)
{
    ponerWtf8(wtf8::de(clave), entrada);
}

// The old _texto and _crudos are still read while copying, so they are replaced only after the
// loop. Records get new offsets in the order given, raw slots that no record points at are
// dropped, and the table is cleared so that _crecer always refills it.
void MapaArchivos::_rehacer(std::vector<Registro> registros)
{
    QByteArray texto;
    qsizetype total = 0;
    for (const Registro &r : registros)
        total += r.largoClave + r.largoId;
    texto.reserve(total);
    QList<QByteArray> crudos;
    for (Registro &r : registros) {
        const quint64 desde = quint64(texto.size());
        texto.append(_clave(r));
        texto.append(_id(r));
        r.desde = desde;
        if (r.crudo >= 0) {
            crudos.append(_crudos.at(r.crudo));
            r.crudo = qint32(crudos.size() - 1);
        }
    }
    _edicion = nuevaEdicion();
    _texto = std::move(texto);
    _crudos = std::move(crudos);
    _sobrante = 0;
    _registros = std::move(registros);
    _tabla.clear();
    _crecer(_registros.size());
}

int MapaArchivos::quitarSi(const std::function<bool(const QString &)> &pred)
{
    std::vector<Registro> quedan;
    quedan.reserve(_registros.size());
    for (const Registro &r : _registros) {
        // Each path is decoded to a QString for the predicate. Nothing is rebuilt, and the edition
        // does not change, when nothing matches.
        if (!pred(wtf8::aTexto(_clave(r))))
            quedan.push_back(r);
    }
    const int quitados = int(_registros.size() - quedan.size());
    if (quitados)
        _rehacer(std::move(quedan));
    return quitados;
}

bool MapaArchivos::quitar(const QString &clave)
{
    if (!contiene(clave))
        return false;
    // Paths are unique, so exactly one record is dropped here, and the rebuild keeps the others in
    // their order.
    const QByteArray buscada = wtf8::de(clave);
    std::vector<Registro> quedan;
    quedan.reserve(_registros.size());
    for (const Registro &r : _registros) {
        if (_clave(r) != buscada)
            quedan.push_back(r);
    }
    _rehacer(std::move(quedan));
    return true;
}

QStringList MapaArchivos::claves() const
{
    QStringList c;
    c.reserve(size());
    for (const Registro &r : _registros)
        c.append(wtf8::aTexto(_clave(r)));
    return c;
}

QStringList MapaArchivos::ids() const
{
    QStringList c;
    c.reserve(size());
    for (const Registro &r : _registros) {
        // Entries without an id are skipped, so positions in this list need not line up with those
        // in claves().
        if (r.marcas & TieneId)
            c.append(wtf8::aTexto(_id(r)));
    }
    return c;
}

void MapaArchivos::clear()
{
    *this = MapaArchivos();
}

void MapaArchivos::reservar(qsizetype n)
{
    _registros.reserve(size_t(n));
    // Sizes the table for n entries at once, so filling the map does not rehash along the way.
    _crecer(size_t(n));
}

void MapaArchivos::escribirJson(QByteArray &s, const std::function<void(QByteArray &)> &vaciar) const
{
    s += '{';
    escribirEntradas(s, 0, vaciar);
    s += '}';
}

void MapaArchivos::escribirEntradas(QByteArray &s, qsizetype desde, const std::function<void(QByteArray &)> &vaciar) const
{
    for (size_t k = size_t(desde); k < _registros.size(); ++k) {
        const Registro &r = _registros[k];
        // The check runs before each entry, so the last entry written may carry the buffer past 64
        // KiB.
        if (vaciar && s.size() >= 65536)
            vaciar(s);
        // The comma depends on the absolute index, so output written from desde > 0 starts with a
        // comma.
        if (k > 0)
            s += ',';
        wtf8::escribirJson(s, _clave(r));
        s += ':';
        // Raw entries are written back byte for byte as they are stored.
        if (r.crudo >= 0) {
            s += _crudos.at(r.crudo);
            continue;
        }
        s += "{\"id\":";
        wtf8::escribirJson(s, _id(r));
        s += ",\"tam\":";
        // A missing tam or mod is written as 0. A record without an id has no id bytes, so it
        // writes an empty string.
        ponerEntero(s, (r.marcas & TieneTam) ? r.tam : 0);
        s += ",\"mod\":";
        ponerEntero(s, (r.marcas & TieneMod) ? r.mod : 0);
        s += '}';
    }
}
