#include "service/vexo_item.h"
#include "service/fallos.h"
#include "service/json_util.h"

#include <algorithm>
#include <vector>

namespace {
bool ausente(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

// An optional text member: none when absent or null, a failure when it is not text.
std::optional<QString> textoOpcional(const QJsonObject &o, const char *clave)
{
    const QJsonValue v = o.value(QLatin1String(clave));
    if (ausente(v))
        return std::nullopt;
    if (!v.isString())
        throw FalloRespuesta(QStringLiteral("el miembro \"%1\" no es texto").arg(QLatin1String(clave)));
    return v.toString();
}
}

VexoItem VexoItem::fromJson(const QJsonObject &o, const QString &urlBase)
{
    VexoItem it;
    QJsonValue id = o.value(QLatin1String("id"));
    if (ausente(id))
        id = o.value(QLatin1String("_id"));
    it.id = ausente(id) ? QString() : textoDe(id);

    const QJsonValue nombre = o.value(QLatin1String("name"));
    it.nombre = ausente(nombre) ? QStringLiteral("Sin nombre") : textoDe(nombre);

    it.esCarpeta = o.value(QLatin1String("type")) == QJsonValue(QStringLiteral("folder"));

    const QJsonValue tamano = o.value(QLatin1String("size"));
    if (!ausente(tamano)) {
        if (!tamano.isDouble())
            throw FalloRespuesta(QStringLiteral("el miembro \"size\" no es un número"));
        // Past 2^53 bytes a JSON number no longer counts bytes exactly, and past
        // 2^63 it would not fit at all: such a size, or a negative one, is unknown.
        const double bytes = tamano.toDouble();
        constexpr double kMayor = 9007199254740992.0; // 2^53
        it.tamano = bytes >= 0 && bytes <= kMayor ? qint64(bytes) : 0;
    }

    it.preview = textoOpcional(o, "preview");

    const QJsonValue img = o.value(QLatin1String("img_preview"));
    if (img.isString() && img.toString().startsWith(QLatin1String("storage/")))
        it.imagen = urlBase + QLatin1Char('/') + img.toString();

    it.propio = o.value(QLatin1String("propio")) != QJsonValue(false);
    it.vista = textoOpcional(o, "vista");
    it.areaId = textoOpcional(o, "area_id");

    const QJsonValue ambito = o.value(QLatin1String("ambito"));
    it.ambito = ausente(ambito) ? QString() : textoDe(ambito);

    const QJsonValue fecha = o.value(QLatin1String("updated_at"));
    if (fecha.isString()) {
        QDateTime d = QDateTime::fromString(fecha.toString(), Qt::ISODateWithMs);
        if (!d.isValid())
            d = QDateTime::fromString(fecha.toString(), Qt::ISODate);
        if (d.isValid())
            it.actualizado = d;
    }
    return it;
}

std::optional<QString> VexoItem::enlace(const QString &urlBase) const
{
    if (!preview)
        return std::nullopt;
    return urlBase + QStringLiteral("/archivosboxview/") + *preview;
}

void ordenarItems(QList<VexoItem> &items)
{
    // Sorted first by a 16-byte key: folder or file, then the lower-cased
    // name's first four code units packed into one number, then the place in
    // the reply (which keeps the sort stable). Only items whose keys tie on the
    // first two are then told apart by their whole lower-cased names. An ASCII
    // name (most of them) is lower-cased one letter at a time for its key, and
    // as a whole only when it ties. A folder of a hundred thousand items sorts
    // several times faster than by comparing whole names.
    struct Clave {
        quint64 inicio; // the first four code units, the first one highest; zeros past the end
        quint32 archivo;
        quint32 posicion;
    };
    const qsizetype n = items.size();
    std::vector<QString> menores(static_cast<size_t>(n)); // null: not lower-cased yet
    std::vector<Clave> claves(static_cast<size_t>(n));
    for (qsizetype k = 0; k < n; ++k) {
        const QString &nombre = items.at(k).nombre;
        const bool ascii = std::all_of(nombre.cbegin(), nombre.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (!ascii)
            menores[size_t(k)] = nombre.toLower();
        const QString &letras = ascii ? nombre : menores[size_t(k)];
        quint64 inicio = 0;
        for (qsizetype c = 0; c < 4; ++c) {
            char16_t u = c < letras.size() ? letras.at(c).unicode() : 0u;
            if (ascii && u >= 'A' && u <= 'Z')
                u += 'a' - 'A';
            inicio = (inicio << 16) | u;
        }
        claves[size_t(k)] = {inicio, items.at(k).esCarpeta ? 0u : 1u, quint32(k)};
    }
    std::sort(claves.begin(), claves.end(), [](const Clave &a, const Clave &b) {
        if (a.archivo != b.archivo)
            return a.archivo < b.archivo;
        if (a.inicio != b.inicio)
            return a.inicio < b.inicio;
        return a.posicion < b.posicion;
    });
    // Runs that share the packed start, in reply order: by the whole name,
    // keeping that order among equal names.
    for (size_t i = 0; i < claves.size();) {
        size_t j = i + 1;
        while (j < claves.size() && claves[j].archivo == claves[i].archivo && claves[j].inicio == claves[i].inicio)
            ++j;
        if (j - i > 1) {
            for (size_t k = i; k < j; ++k) {
                QString &menor = menores[claves[k].posicion];
                if (menor.isNull())
                    menor = items.at(claves[k].posicion).nombre.toLower();
            }
            std::stable_sort(claves.begin() + qsizetype(i), claves.begin() + qsizetype(j),
                             [&menores](const Clave &a, const Clave &b) {
                                 return QStringView(menores[a.posicion]).compare(QStringView(menores[b.posicion]))
                                        < 0;
                             });
        }
        i = j;
    }
    // Items are large and taken in a scattered order: each is asked for a few
    // places ahead of its move.
    QList<VexoItem> ordenados;
    ordenados.reserve(n);
    for (size_t i = 0; i < claves.size(); ++i) {
#if defined(__GNUC__) || defined(__clang__)
        if (i + 8 < claves.size())
            __builtin_prefetch(&items.at(claves[i + 8].posicion));
#endif
        ordenados.append(std::move(items[claves[i].posicion]));
    }
    items = std::move(ordenados);
}
