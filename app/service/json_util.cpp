#include "service/json_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

QJsonValue jsonDeTexto(const QString &texto)
{
    // QJsonDocument reads only objects and arrays; wrapping the text in an array
    // lets a bare scalar through and still refuses anything that is not one value.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + texto.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

QString textoDe(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

QByteArray objetoOrdenado(const QList<QPair<QString, QJsonValue>> &miembros)
{
    // Each key and value is written by QJsonDocument inside a one-element array,
    // so escaping follows the library; the brackets are then dropped.
    auto escribir = [](const QJsonValue &v) {
        const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        return a.mid(1, a.size() - 2);
    };
    QByteArray out = "{";
    for (qsizetype k = 0; k < miembros.size(); ++k) {
        if (k)
            out += ',';
        out += escribir(miembros.at(k).first);
        out += ':';
        out += escribir(miembros.at(k).second);
    }
    out += '}';
    return out;
}
