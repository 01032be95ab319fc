#include "sync/indice.h"
#include "sync/json_ordenado.h"

namespace {

void escribirEntrada(QByteArray &s, const EntradaArchivo &e)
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

EntradaArchivo entradaDe(const ValorJson &v, QByteArrayView fuente)
{
    EntradaArchivo e;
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

}

IndiceSync IndiceSync::leer(QByteArrayView bytes)
{
    const std::optional<ValorJson> doc = leerJson(bytes);
    if (!doc)
        throw IndiceIlegible("el índice no es JSON válido", std::nullopt);
    if (!doc->esObjeto())
        throw IndiceIlegible("el índice no es un objeto", std::nullopt);

    // Members by name; a repeated name counts with its last value.
    const ValorJson *v = nullptr, *archivos = nullptr, *carpetas = nullptr;
    for (const auto &[clave, m] : doc->miembros) {
        if (clave == QLatin1String("v"))
            v = &m;
        else if (clave == QLatin1String("archivos"))
            archivos = &m;
        else if (clave == QLatin1String("carpetas"))
            carpetas = &m;
    }

    IndiceSync indice;
    if (!v || v->tipo == ValorJson::Tipo::Nulo)
        indice.version = 1;
    else if (v->tipo == ValorJson::Tipo::Numero && v->entero && v->valorEntero >= INT_MIN && v->valorEntero <= INT_MAX)
        indice.version = int(v->valorEntero);
    else
        throw IndiceIlegible("\"v\" no es un número entero", std::nullopt);

    if (!archivos || !archivos->esObjeto())
        throw IndiceIlegible("\"archivos\" no es un objeto", indice.version);
    if (!carpetas || !carpetas->esObjeto())
        throw IndiceIlegible("\"carpetas\" no es un objeto", indice.version);

    indice.archivos.reservar(archivos->miembros.size());
    for (const auto &[clave, m] : archivos->miembros)
        indice.archivos.poner(clave, entradaDe(m, bytes));
    for (const auto &[clave, m] : carpetas->miembros) {
        if (m.tipo != ValorJson::Tipo::Texto)
            throw IndiceIlegible("\"carpetas\" tiene un valor que no es texto", indice.version);
        indice.carpetas.poner(clave, m.texto);
    }
    return indice;
}

QByteArray IndiceSync::escribir() const
{
    QByteArray s;
    s.reserve(64 + archivos.size() * 72 + carpetas.size() * 32);
    s += "{\"v\":";
    s += QByteArray::number(version);
    s += ",\"archivos\":{";
    bool primero = true;
    for (const auto &[clave, e] : archivos.pares()) {
        if (!primero)
            s += ',';
        primero = false;
        escribirTextoJson(s, clave);
        s += ':';
        escribirEntrada(s, e);
    }
    s += "},\"carpetas\":{";
    primero = true;
    for (const auto &[clave, id] : carpetas.pares()) {
        if (!primero)
            s += ',';
        primero = false;
        escribirTextoJson(s, clave);
        s += ':';
        escribirTextoJson(s, id);
    }
    s += "}}";
    return s;
}
