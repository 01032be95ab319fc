#pragma once
// A reader made for folder listings, which can hold a hundred thousand items:
// it fills the items straight from the reply's bytes, with no parsed document
// (nor a UTF-16 copy of the text) in between.
//
// It takes only what it reads exactly as the general path (the whole text
// through QJsonDocument, then VexoItem::fromJson) would: an array of objects
// whose members are texts without \u escapes, numbers, true, false and null,
// with nested values only under members an item does not read, each known
// member once, in valid UTF-8. For anything else (a malformed text included)
// it answers none and the caller takes the general path, which accepts or
// refuses the text as it always has.

#include "service/vexo_item.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

std::optional<QList<VexoItem>> leerListadoDirecto(const QByteArray &cuerpo, const QString &urlBase);
