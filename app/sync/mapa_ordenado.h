/*
 * Keeps key-value pairs in a list in insertion order, with a hash from each key to its position in
 * the list for lookups. Replacing a value writes it in place. Removing filters the list and
 * rebuilds the whole hash, since every later position shifts.
 */
#pragma once
// A map from text keys that remembers insertion order: a replaced value keeps
// its place, a removed and re-added key moves to the end.

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

template <typename V>
class MapaOrdenado {
public:
    // The pointer points into the list, so any append or removal can leave it dangling.
    const V *valor(const QString &clave) const
    {
        const auto it = _posicion.constFind(clave);
        return it == _posicion.cend() ? nullptr : &_pares.at(*it).second;
    }
    bool contiene(const QString &clave) const { return _posicion.contains(clave); }

    void poner(const QString &clave, V valor)
    {
        const auto it = _posicion.constFind(clave);
        if (it != _posicion.cend()) {
            _pares[*it].second = std::move(valor);
            return;
        }
        // The position is taken before the append, so it equals the new pair's index.
        _posicion.insert(clave, _pares.size());
        _pares.append({clave, std::move(valor)});
    }

    template <typename Pred>
    int quitarSi(Pred pred)
    {
        const qsizetype antes = _pares.size();
        // Several keys can go in one pass, and the positions are rebuilt only once afterwards.
        _pares.removeIf([&](const std::pair<QString, V> &p) { return pred(p.first); });
        const int quitados = int(antes - _pares.size());
        if (quitados)
            _reindexar();
        return quitados;
    }
    bool quitar(const QString &clave)
    {
        // Goes through the same full scan and rebuild of positions as quitarSi.
        return quitarSi([&](const QString &k) { return k == clave; }) > 0;
    }

    QStringList claves() const
    {
        QStringList c;
        c.reserve(_pares.size());
        for (const auto &p : _pares)
            c.append(p.first);
        return c;
    }
    const QList<std::pair<QString, V>> &pares() const { return _pares; }
    qsizetype size() const { return _pares.size(); }
    bool isEmpty() const { return _pares.isEmpty(); }
    void clear()
    {
        _pares.clear();
        _posicion.clear();
    }
    void reservar(qsizetype n)
    {
        _pares.reserve(n);
        _posicion.reserve(n);
    }

private:
    void _reindexar()
    {
        _posicion.clear();
        for (qsizetype k = 0; k < _pares.size(); ++k)
            _posicion.insert(_pares.at(k).first, k);
    }

    QList<std::pair<QString, V>> _pares;
    QHash<QString, qsizetype> _posicion;
};
