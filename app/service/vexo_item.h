#pragma once
// One file or folder as the service describes it.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

struct VexoItem {
    QString id;
    QString nombre;
    bool esCarpeta = false;
    qint64 tamano = 0;
    std::optional<QString> preview;
    std::optional<QString> imagen;
    bool propio = true;
    std::optional<QString> vista;
    std::optional<QString> areaId;
    QString ambito;
    std::optional<QDateTime> actualizado;

    // Reads an item object; urlBase builds the thumbnail address. Throws
    // FalloRespuesta when a member has the wrong JSON type.
    static VexoItem fromJson(const QJsonObject &o, const QString &urlBase);

    // The item's public web page at the service, when it has a preview code.
    std::optional<QString> enlace(const QString &urlBase) const;
};

// Folders first, then by lower-cased name, code unit by code unit.
void ordenarItems(QList<VexoItem> &items);

// Reads a listing reply's body (UTF-8 JSON: an array of item objects) in the
// order the service sent. Throws FalloRespuesta when it has another shape.
QList<VexoItem> itemsDeListado(const QByteArray &cuerpo, const QString &urlBase);

Q_DECLARE_METATYPE(VexoItem)
