#pragma once
// The items a list or grid shows, with what each row and card draws of them.
// Built on demand by the views (only visible rows exist).

#include "service/vexo_item.h"

#include <QAbstractListModel>
#include <QList>
#include <functional>

class ModeloItems : public QAbstractListModel {
    Q_OBJECT

public:
    enum Rol {
        IdRol = Qt::UserRole + 1,
        NombreRol,
        EsCarpetaRol,
        DetalleRol,     // "Carpeta" or the size, then " · " and the date when known
        PesoRol,        // "Carpeta" or the size (cards show no date)
        ImagenRol,      // thumbnail address, or empty
        IconoRol,
        ColorRol,
        SincronizadoRol,
    };

    explicit ModeloItems(QObject *parent = nullptr);

    // Which items carry the sync mark (consulted as rows are drawn).
    std::function<bool(const VexoItem &)> marcado;

    void fijar(QList<VexoItem> items);
    // The sync marks changed: rows redraw their mark.
    void refrescarMarcas();
    const QList<VexoItem> &items() const { return _items; }
    const VexoItem *item(int fila) const;

    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<VexoItem> _items;
};
