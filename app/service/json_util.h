#pragma once
#include <QJsonValue>
#include <QString>

// Parses any JSON text, scalars included; Undefined when it is not JSON.
QJsonValue jsonDeTexto(const QString &texto);

// A JSON member in its text form: strings as they are, whole numbers without a
// fraction, objects and arrays as compact JSON.
QString textoDe(const QJsonValue &v);

#include <QByteArray>
#include <QList>
#include <QPair>

// A JSON object written with its members in the given order (QJsonObject would
// sort them), compact, as the service's requests are sent.
QByteArray objetoOrdenado(const QList<QPair<QString, QJsonValue>> &miembros);
