#pragma once
// The index's uploaded files, kept compactly: every path and id lives in one
// byte buffer (WTF-8, so any text, even one with an unpaired surrogate, keeps
// its identity), each file is one fixed-size record, and an open-addressing
// table finds a path. Insertion order is kept: a replaced entry keeps its
// place, a removed and re-added path moves to the end.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// One uploaded file: {"id": text, "tam": bytes, "mod": milliseconds}. An entry
// read from the file in any other shape is kept and written back as it was.
struct EntradaArchivo {
    std::optional<QString> id;   // "id" in its text form; none when absent or null
    std::optional<qint64> tam;   // "tam" when it is a whole number
    std::optional<qint64> mod;   // "mod" when it is a whole number
    bool esObjeto = true;
    QByteArray crudo;            // the entry's own compact JSON when it is not in the usual shape

    static EntradaArchivo nueva(QString id, qint64 tam, qint64 mod) { return {std::move(id), tam, mod, true, {}}; }
    bool coincide(qint64 tamano, qint64 modMs) const { return tam == tamano && mod == modMs; }
};

namespace wtf8 {
// A text as WTF-8: UTF-8, with an unpaired surrogate as its own three bytes.
QByteArray de(const QString &texto);
// Appends one code point, or one unpaired surrogate, in its WTF-8 bytes.
void ponerUnidad(QByteArray &salida, char32_t c);
// Back to the text.
QString aTexto(QByteArrayView bytes);
// Appends the text as a JSON string literal, exactly as escribirTextoJson
// writes the same text (an unpaired surrogate is written as '?').
void escribirJson(QByteArray &salida, QByteArrayView bytes);
}

class MapaArchivos {
public:
    MapaArchivos() = default;
    MapaArchivos(const MapaArchivos &otro);
    MapaArchivos(MapaArchivos &&otro) noexcept;
    MapaArchivos &operator=(const MapaArchivos &otro);
    MapaArchivos &operator=(MapaArchivos &&otro) noexcept;

    std::optional<EntradaArchivo> valor(const QString &clave) const;
    bool contiene(const QString &clave) const;
    void poner(const QString &clave, const EntradaArchivo &entrada);

    int quitarSi(const std::function<bool(const QString &)> &pred);
    bool quitar(const QString &clave);

    QStringList claves() const;
    // Every entry's id, in order, for the entries that have one.
    QStringList ids() const;
    qsizetype size() const { return qsizetype(_registros.size()); }
    bool isEmpty() const { return _registros.empty(); }
    void clear();
    void reservar(qsizetype n);

    // The same with the path already in WTF-8 (the index reader's way in).
    void ponerWtf8(QByteArrayView clave, const EntradaArchivo &entrada);
    // A usual entry whose path and id are WTF-8 already.
    void ponerUsual(QByteArrayView clave, QByteArrayView id, qint64 tam, qint64 mod);

    // Appends {"path":entry,…} in order; with `vaciar`, hands over what is
    // written each time it reaches 64 KiB.
    void escribirJson(QByteArray &salida, const std::function<void(QByteArray &)> &vaciar = {}) const;
    // Appends the entries from the `desde`-th on, each after a comma but the first one.
    void escribirEntradas(QByteArray &salida, qsizetype desde, const std::function<void(QByteArray &)> &vaciar = {}) const;
    // Changes each time an entry already here is replaced or removed, and is
    // this map's own: while it stays the same, the entries only grew at the end.
    quint64 edicion() const { return _edicion; }

private:
    enum Marca : quint8 { TieneId = 1, TieneTam = 2, TieneMod = 4, EsObjeto = 8 };
    struct Registro {
        quint64 desde = 0;    // the path's bytes, then the id's, in _texto
        quint32 largoClave = 0;
        quint32 largoId = 0;
        qint64 tam = 0;
        qint64 mod = 0;
        qint32 crudo = -1;    // index in _crudos, or none
        quint8 marcas = 0;
    };

    QByteArrayView _clave(const Registro &r) const { return QByteArrayView(_texto.constData() + r.desde, r.largoClave); }
    QByteArrayView _id(const Registro &r) const
    {
        return QByteArrayView(_texto.constData() + r.desde + r.largoClave, r.largoId);
    }
    EntradaArchivo _entrada(const Registro &r) const;
    // The slot of the table holding this path, or the empty slot where it goes.
    size_t _hueco(QByteArrayView clave) const;
    void _poner(QByteArrayView clave, QByteArrayView id, Registro r, std::optional<QByteArray> crudo);
    void _crecer(size_t minimo);
    void _rehacer(std::vector<Registro> registros);

    QByteArray _texto;
    std::vector<Registro> _registros;
    std::vector<quint32> _tabla;   // 0 empty, else record index + 1
    QList<QByteArray> _crudos;
    qsizetype _sobrante = 0;       // bytes of _texto no record uses any more
    quint64 _edicion = nuevaEdicion();
    static quint64 nuevaEdicion();
};
