#pragma once
// What a row or card shows of an item: its size in words, its type icon and the
// number of grid columns for a width. Plain functions, shared with the other
// screens that list items; the QML singleton Archivos hands them to the views.

#include "service/vexo_item.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// A byte count for people: "—" below 1, then B, KB, MB, GB (one decimal from KB on).
QString peso(qint64 bytes);

// Material icon name of an item by its type (folders first, then the extension).
QString iconoTipo(const VexoItem &item);
QString iconoTipo(const QString &nombre, bool carpeta = false);

// Grid columns for a window width: one per 190 units, between 2 and 8.
int columnasCuadricula(qreal ancho);

class ArchivosQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Archivos)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString peso(double bytes) const { return ::peso(qint64(bytes)); }
    Q_INVOKABLE QString iconoTipo(const QString &nombre, bool carpeta = false) const { return ::iconoTipo(nombre, carpeta); }
    Q_INVOKABLE QColor colorTipo(const QString &nombre, bool carpeta = false) const;
    Q_INVOKABLE int columnas(qreal ancho) const { return columnasCuadricula(ancho); }
    // Date of a time in local time as DD/MM/YYYY.
    Q_INVOKABLE QString fecha(const QDateTime &momento) const;
};
