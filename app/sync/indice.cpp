/*
 * Reads and writes the sync index as compact JSON that can be read and written back to the same
 * bytes. Reading goes through LectorIndice. It scans the top object itself and takes file entries
 * already in this program's shape straight from the bytes. Any other entry goes through the
 * general reader and keeps its compacted text in crudo, so a later save repeats it. leer() judges
 * meaning only after the whole text has parsed. Writing appends version, files and folders in
 * insertion order; a TextoIndice lets repeated saves rewrite only what follows the last file
 * entry, and escritoIgual compares against existing bytes in pieces.
 */
#include "sync/indice.h"
#include "sync/json_ordenado.h"

#include <climits>

namespace {

void escribirEntrada(QByteArray &s, const EntradaArchivo &e)
{
    // An entry kept raw is written back as its stored compact text, ignoring its id, tam and mod.
    if (!e.crudo.isEmpty()) {
        s += e.crudo;
        return;
    }
    s += "{\"id\":";
    // A missing id is written as an empty string and a missing tam or mod as 0; entradaDe leaves
    // crudo empty only when all three were present, so entries read from a file never reach these
    // fallbacks.
    escribirTextoJson(s, e.id.value_or(QString()));
    s += ",\"tam\":";
    s += QByteArray::number(e.tam.value_or(0));
    s += ",\"mod\":";
    s += QByteArray::number(e.mod.value_or(0));
    s += '}';
}

EntradaArchivo entradaDe(const ValorJson &v, QByteArrayView fuente)
{
    EntradaArchivo e;
    // A value that is not an object gets no fields and survives only through crudo.
    e.esObjeto = v.esObjeto();
    if (e.esObjeto) {
        // Later duplicates win, as they would in any JSON map.
        for (const auto &[clave, m] : v.miembros) {
            if (clave == QLatin1String("id"))
                e.id = m.tipo == ValorJson::Tipo::Nulo ? std::nullopt : std::optional<QString>(m.comoTexto(fuente));
            else if (clave == QLatin1String("tam"))
                e.tam = m.comoEntero();
            else if (clave == QLatin1String("mod"))
                e.mod = m.comoEntero();
        }
    }
    // Entries written by this program read back into the same bytes; anything
    // else keeps its own text so a save writes it unchanged.
    const QByteArray propio = compactarJson(fuente.sliced(v.inicio, v.fin - v.inicio));
    // Canonical only with exactly three members, all present, and the first one a text. comoEntero
    // also accepts 5.0, but its written form 5 differs from the source, so that entry falls
    // through to crudo.
    const bool usual = e.esObjeto && v.miembros.size() == 3 && e.id && e.tam && e.mod
                       && v.miembros.at(0).second.tipo == ValorJson::Tipo::Texto;
    if (usual) {
        QByteArray canonico;
        escribirEntrada(canonico, e);
        if (canonico == propio)
            return e;
    }
    e.crudo = propio;
    return e;
}

// Reads an index straight into its maps. Entries in the shape this program
// writes are taken from the bytes as they stand; any other value goes
// through the general JSON reader. What the file means is judged only once
// the whole text is known to be JSON, so a fault in the text always wins.
class LectorIndice {
public:
    explicit LectorIndice(QByteArrayView t) : _t(t) {}

    bool esObjeto = false;
    // Points into ultimoV, so it follows the last "v" member; null when "v" is absent.
    const ValorJson *v = nullptr;
    std::optional<ValorJson> ultimoV;
    bool hayArchivos = false, archivosObjeto = false;
    // Only presence and shape are recorded here; leer() turns them into errors once the whole text
    // has parsed.
    bool hayCarpetas = false, carpetasObjeto = false, carpetasNoTexto = false;

    bool documento(IndiceSync &indice)
    {
        blancos();
        // Empty or all-blank input is not JSON.
        if (_p >= _t.size())
            return false;
        // A top-level value that is not an object is still read to the end, so a syntax fault is
        // reported as invalid JSON rather than as not an object.
        if (_t[_p] != '{') {
            if (!leerValorJson(_t, _p, 0))
                return false;
            blancos();
            return _p == _t.size();
        }
        esObjeto = true;
        const bool bien = objeto([&](const QByteArray &clave) {
            // A repeated name counts with its last value.
            if (clave == "v") {
                // Read at depth 1 as a member of the top object, so the general reader's nesting
                // limit counts from the document root.
                ultimoV = leerValorJson(_t, _p, 1);
                v = ultimoV ? &*ultimoV : nullptr;
                return ultimoV.has_value();
            }
            if (clave == "archivos") {
                hayArchivos = true;
                // Cleared on each occurrence, so a repeated "archivos" leaves only the entries of
                // its last value.
                indice.archivos.clear();
                // _t[_p] is in range here: objeto() checks _p against the size before it calls the
                // member reader.
                archivosObjeto = _t[_p] == '{';
                return archivosObjeto ? archivos(indice.archivos) : leerValorJson(_t, _p, 1).has_value();
            }
            if (clave == "carpetas") {
                hayCarpetas = true;
                indice.carpetas.clear();
                // Reset together with the map, so a non-text value in an earlier, overridden
                // "carpetas" no longer counts.
                carpetasNoTexto = false;
                carpetasObjeto = _t[_p] == '{';
                return carpetasObjeto ? carpetas(indice.carpetas) : leerValorJson(_t, _p, 1).has_value();
            }
            // Unknown members are only checked for validity; nothing keeps them, and a save does
            // not write them back.
            return leerValorJson(_t, _p, 1).has_value();
        });
        if (!bien)
            return false;
        blancos();
        return _p == _t.size();
    }

private:
    void blancos()
    {
        while (_p < _t.size()) {
            const char c = _t[_p];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++_p;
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

    // Skips a byte order mark written as such where a run of unescaped text
    // begins: the general reader turns each such run into text on its own,
    // and that drops a leading mark.
    void marcaDeOrden()
    {
        if (_t.size() - _p >= 3 && _t.sliced(_p, 3) == QByteArrayView("\xEF\xBB\xBF"))
            _p += 3;
    }

    // A string literal where the reader stands, as WTF-8: escaped code units
    // that form a surrogate pair join into one character; an unpaired one
    // keeps its own three bytes.
    bool texto(QByteArray &s)
    {
        // Steps past the opening quote that clave_ has already checked.
        ++_p;
        marcaDeOrden();
        const qsizetype desde = _p;
        // The unescaped run is copied in one slice; the loop below handles escapes and whatever
        // follows byte by byte.
        while (_p < _t.size() && _t[_p] != '\\' && _t[_p] != '"' && uchar(_t[_p]) >= 0x20)
            ++_p;
        s = _t.sliced(desde, _p - desde).toByteArray();
        // A high surrogate waiting for its low half; any other character or the closing quote
        // writes it out alone.
        char16_t alto = 0;
        auto soltarAlto = [&] {
            if (alto)
                wtf8::ponerUnidad(s, alto);
            alto = 0;
        };
        while (_p < _t.size()) {
            const uchar c = uchar(_t[_p]);
            if (c == '"') {
                ++_p;
                soltarAlto();
                return true;
            }
            if (c < 0x20)
                return false;
            if (c != '\\') {
                soltarAlto();
                s += char(c);
                ++_p;
                continue;
            }
            if (++_p >= _t.size())
                return false;
            const char e = _t[_p++];
            if (e != 'u')
                soltarAlto();
            switch (e) {
            case '"': s += '"'; break;
            case '\\': s += '\\'; break;
            case '/': s += '/'; break;
            case 'b': s += '\b'; break;
            case 'f': s += '\f'; break;
            case 'n': s += '\n'; break;
            case 'r': s += '\r'; break;
            case 't': s += '\t'; break;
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
                marcaDeOrden();
                const char16_t cu = char16_t(u);
                if (alto && QChar::isLowSurrogate(cu)) {
                    wtf8::ponerUnidad(s, QChar::surrogateToUcs4(alto, cu));
                    alto = 0;
                } else {
                    soltarAlto();
                    if (QChar::isHighSurrogate(cu))
                        alto = cu;
                    else
                        wtf8::ponerUnidad(s, cu);
                }
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    bool literal(QByteArrayView palabra)
    {
        if (_t.size() - _p < palabra.size() || _t.sliced(_p, palabra.size()) != palabra)
            return false;
        _p += palabra.size();
        return true;
    }

    // A whole number as this program writes it: no sign on zero, no leading
    // zero, no fraction or exponent, and few enough digits to fit.
    bool enteroPropio(qint64 &n)
    {
        const bool negativo = _p < _t.size() && _t[_p] == '-';
        qsizetype k = _p + negativo;
        const qsizetype desde = k;
        qint64 valor = 0;
        // At most 18 digits are accumulated, so valor stays below 10^18 and cannot overflow
        // qint64; a 19th digit is rejected by the check that follows.
        while (k < _t.size() && _t[k] >= '0' && _t[k] <= '9' && k - desde < 18) {
            valor = valor * 10 + (_t[k] - '0');
            ++k;
        }
        const qsizetype digitos = k - desde;
        // Rejects a bare minus, leading zeros such as 07, and -0; QByteArray::number never writes
        // these, so such entries take the general path.
        if (digitos == 0 || digitos > 18 || (digitos > 1 && _t[desde] == '0') || (negativo && valor == 0))
            return false;
        // Digits, a fraction or an exponent right after the number mean it is not in this
        // program's form; _p has not moved yet.
        if (k < _t.size() && ((_t[k] >= '0' && _t[k] <= '9') || _t[k] == '.' || _t[k] == 'e' || _t[k] == 'E'))
            return false;
        n = negativo ? -valor : valor;
        _p = k;
        return true;
    }

    // {"id":"…","tam":N,"mod":N} exactly as escribir() puts it.
    bool entradaPropia(MapaArchivos &archivos, const QByteArray &clave)
    {
        const qsizetype inicio = _p;
        // The id is taken raw only when it has no escape and no control byte; otherwise the
        // literal after it fails and the entry is read generally.
        if (literal("{\"id\":\"")) {
            const qsizetype desde = _p;
            while (_p < _t.size() && _t[_p] != '"' && _t[_p] != '\\' && uchar(_t[_p]) >= 0x20)
                ++_p;
            const qsizetype hasta = _p;
            // An id starting with the mark goes the general way, which drops the mark as described
            // above.
            const bool marca = _t.sliced(desde, hasta - desde).startsWith("\xEF\xBB\xBF");
            qint64 tam = 0, mod = 0;
            if (!marca && literal("\",\"tam\":") && enteroPropio(tam) && literal(",\"mod\":") && enteroPropio(mod) && literal("}")) {
                // The id goes in as its raw source bytes, and only after the whole entry, up to
                // its closing brace, has matched.
                archivos.ponerUsual(clave, _t.sliced(desde, hasta - desde), tam, mod);
                return true;
            }
        }
        // Any mismatch rewinds to the entry's start, so the general reader sees it whole.
        _p = inicio;
        return false;
    }

    // An object where the reader stands, each member's value read by `valor`
    // given its name (as WTF-8), standing at the value.
    template <typename F>
    bool objeto(F &&valor)
    {
        // Callers call this only with _p on an opening brace.
        ++_p;
        blancos();
        if (_p < _t.size() && _t[_p] == '}') {
            ++_p;
            return true;
        }
        QByteArray clave;
        while (true) {
            blancos();
            if (!clave_(clave))
                return false;
            blancos();
            if (_p >= _t.size() || _t[_p] != ':')
                return false;
            ++_p;
            blancos();
            // The member reader runs only with _p inside the text, so it can index _t[_p]
            // directly.
            if (_p >= _t.size() || !valor(clave))
                return false;
            blancos();
            if (_p >= _t.size())
                return false;
            if (_t[_p] == ',') {
                ++_p;
                continue;
            }
            if (_t[_p] != '}')
                return false;
            ++_p;
            return true;
        }
    }

    bool archivos(MapaArchivos &archivos)
    {
        return objeto([&](const QByteArray &clave) {
            if (entradaPropia(archivos, clave))
                return true;
            // Depth 2: a value inside "archivos", inside the top object.
            const std::optional<ValorJson> e = leerValorJson(_t, _p, 2);
            if (!e)
                return false;
            // The name is passed as the WTF-8 bytes that texto() built, so an unpaired surrogate
            // in it is not lost here.
            archivos.ponerWtf8(clave, entradaDe(*e, _t));
            return true;
        });
    }

    bool carpetas(MapaOrdenado<QString> &carpetas)
    {
        QByteArray id;
        return objeto([&](const QByteArray &clave) {
            // A folder id that is not text is still checked for validity, then reported by leer()
            // through carpetasNoTexto.
            if (_t[_p] != '"') {
                carpetasNoTexto = true;
                return leerValorJson(_t, _p, 2).has_value();
            }
            // The id is read with the same string scanner as the names, so escapes and surrogates
            // behave alike.
            if (!clave_(id))
                return false;
            carpetas.poner(wtf8::aTexto(clave), wtf8::aTexto(id));
            return true;
        });
    }

    bool clave_(QByteArray &s) { return _p < _t.size() && _t[_p] == '"' && texto(s); }

    QByteArrayView _t;
    qsizetype _p = 0;
};

}

IndiceSync IndiceSync::leer(QByteArrayView bytes)
{
    // UTF-8 validity is checked once here, so the byte scanners below never meet malformed
    // sequences from the file itself.
    if (!bytes.isValidUtf8())
        throw IndiceIlegible("el índice no es JSON válido", std::nullopt);
    IndiceSync indice;
    LectorIndice lector(bytes);
    if (!lector.documento(indice))
        throw IndiceIlegible("el índice no es JSON válido", std::nullopt);
    if (!lector.esObjeto)
        throw IndiceIlegible("el índice no es un objeto", std::nullopt);

    const ValorJson *v = lector.v;
    // A missing or null "v" means version 1. An integer within int range is taken as it is, for
    // example 2. Values such as 2.0, 1e3 or 3000000000 are rejected.
    if (!v || v->tipo == ValorJson::Tipo::Nulo)
        indice.version = 1;
    else if (v->tipo == ValorJson::Tipo::Numero && v->entero && v->valorEntero >= INT_MIN && v->valorEntero <= INT_MAX)
        indice.version = int(v->valorEntero);
    else
        throw IndiceIlegible("\"v\" no es un número entero", std::nullopt);

    // From here on the version is known, so it travels with the error.
    if (!lector.hayArchivos || !lector.archivosObjeto)
        throw IndiceIlegible("\"archivos\" no es un objeto", indice.version);
    if (!lector.hayCarpetas || !lector.carpetasObjeto)
        throw IndiceIlegible("\"carpetas\" no es un objeto", indice.version);
    if (lector.carpetasNoTexto)
        throw IndiceIlegible("\"carpetas\" tiene un valor que no es texto", indice.version);
    return indice;
}

void IndiceSync::_escribir(QByteArray &s, const std::function<void(QByteArray &)> &vaciar) const
{
    s += "{\"v\":";
    s += QByteArray::number(version);
    s += ",\"archivos\":";
    // escritoIgual passes a function here that consumes the text in pieces; escribirEn passes an
    // empty one.
    archivos.escribirJson(s, vaciar);
    _escribirCarpetas(s);
}

void IndiceSync::_escribirCarpetas(QByteArray &s) const
{
    s += ",\"carpetas\":{";
    bool primero = true;
    for (const auto &[clave, id] : carpetas.pares()) {
        if (!primero)
            s += ',';
        primero = false;
        escribirTextoJson(s, clave);
        s += ':';
        escribirTextoJson(s, id);
    }
    // Closes both the folders object and the top-level object.
    s += "}}";
}

void IndiceSync::escribirEn(QByteArray &s) const
{
    // Reserves a rough size per file and folder entry to cut down regrowth; the figures are
    // estimates, not limits.
    s.reserve(s.size() + 64 + archivos.size() * 72 + carpetas.size() * 32);
    _escribir(s, {});
}

void IndiceSync::escribirEn(TextoIndice &t) const
{
    // The kept text is reused only when it holds no more entries than now and matches this map's
    // edition and this version. Everything after the last kept entry is then cut and only entries
    // from position t.archivos on are appended. Example: 10 kept and 12 now, same edition: only
    // entries 10 and 11 are written.
    if (t.archivos >= 0 && t.archivos <= archivos.size() && t.edicion == archivos.edicion() && t.version == version) {
        t.texto.truncate(t.finArchivos);
        archivos.escribirEntradas(t.texto, t.archivos);
    } else {
        t.texto.resize(0);
        t.texto += "{\"v\":";
        t.texto += QByteArray::number(version);
        t.texto += ",\"archivos\":{";
        archivos.escribirEntradas(t.texto, 0);
    }
    // finArchivos lies after the last entry but before the brace that closes "archivos", which is
    // where the next save truncates.
    t.finArchivos = t.texto.size();
    t.archivos = archivos.size();
    t.edicion = archivos.edicion();
    t.version = version;
    t.texto += '}';
    _escribirCarpetas(t.texto);
}

QByteArray IndiceSync::escribir() const
{
    QByteArray s;
    escribirEn(s);
    return s;
}

bool IndiceSync::escritoIgual(QByteArrayView bytes) const
{
    // Written and compared a piece at a time.
    QByteArray s;
    // hecho counts bytes already compared; once a piece differs, igual stays false while later
    // pieces still advance hecho.
    qsizetype hecho = 0;
    bool igual = true;
    auto vaciar = [&](QByteArray &trozo) {
        // The size check comes first so the slice never reaches past the end of bytes.
        igual = igual && bytes.size() - hecho >= trozo.size() && bytes.sliced(hecho, trozo.size()) == trozo;
        hecho += trozo.size();
        trozo.resize(0);
    };
    _escribir(s, vaciar);
    // Whatever _escribir left in s after its last handover is compared last.
    vaciar(s);
    // Equal only when every piece matched and bytes has nothing beyond the written text.
    return igual && hecho == bytes.size();
}
