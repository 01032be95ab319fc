// The item record as the service sends it: any JSON object reads into an item
// or fails with FalloRespuesta, and the size read is never negative. An array
// reads item by item and sorts with folders first.
#include "service/fallos.h"
#include "service/json_util.h"
#include "service/vexo_item.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace {
const QString kBase = QStringLiteral("https://vexo.test");

bool leerItem(const QJsonValue &v, QList<VexoItem> &items)
{
    if (!v.isObject())
        return false;
    try {
        VexoItem it = VexoItem::fromJson(v.toObject(), kBase);
        if (it.tamano < 0)
            std::abort();
        if (it.imagen && !it.imagen->startsWith(kBase + QStringLiteral("/storage/")))
            std::abort();
        (void)it.enlace(kBase);
        items.append(std::move(it));
        return true;
    } catch (const FalloRespuesta &) {
        return false;
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t n)
{
    const QByteArray bytes(reinterpret_cast<const char *>(datos), qsizetype(n));
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    QList<VexoItem> items;
    if (doc.isObject()) {
        leerItem(doc.object(), items);
        for (const QJsonValue &v : doc.object())
            (void)textoDe(v);
    } else if (doc.isArray()) {
        for (const QJsonValue &v : doc.array())
            leerItem(v, items);
        const qsizetype antes = items.size();
        ordenarItems(items);
        if (items.size() != antes)
            std::abort();
        for (qsizetype k = 1; k < items.size(); ++k)
            if (!items.at(k - 1).esCarpeta && items.at(k).esCarpeta)
                std::abort();
    }
    // A bare value as the service may send one in a reply's member.
    (void)textoDe(jsonDeTexto(QString::fromUtf8(bytes)));
    return 0;
}
