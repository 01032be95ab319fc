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
    // Each name is lower-cased once rather than at every comparison, and its
    // first four code units are packed into one number that settles most
    // comparisons without reading the names: a folder of a hundred thousand
    // items sorts several times faster.
    struct Clave {
        quint64 inicio; // the first four code units, the first one highest; zeros past the end
        bool archivo;
        qsizetype posicion;
        QString nombre;
    };
    std::vector<Clave> claves;
    claves.reserve(size_t(items.size()));
    for (qsizetype k = 0; k < items.size(); ++k) {
        QString nombre = items.at(k).nombre.toLower();
        quint64 inicio = 0;
        for (qsizetype c = 0; c < 4; ++c)
            inicio = (inicio << 16) | (c < nombre.size() ? nombre.at(c).unicode() : 0u);
        claves.push_back({inicio, !items.at(k).esCarpeta, k, std::move(nombre)});
    }
    std::stable_sort(claves.begin(), claves.end(), [](const Clave &a, const Clave &b) {
        if (a.archivo != b.archivo)
            return b.archivo;
        if (a.inicio != b.inicio)
            return a.inicio < b.inicio;
        return QStringView(a.nombre).compare(QStringView(b.nombre), Qt::CaseSensitive) < 0;
    });
    QList<VexoItem> ordenados;
    ordenados.reserve(items.size());
    for (const Clave &c : claves)
        ordenados.append(std::move(items[c.posicion]));
    items = std::move(ordenados);
}
