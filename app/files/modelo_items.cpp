/*
 * Turns the held VexoItem list into per-role values for QML. `fijar` swaps the whole list,
 * `refrescarMarcas` redraws only the sync marks, and `data` computes each role on request.
 */
#include "files/modelo_items.h"
#include "files/archivos_page.h"
#include "files/tipos_archivo.h"
#include "shell/estilo.h"

ModeloItems::ModeloItems(QObject *parent) : QAbstractListModel(parent) {}

void ModeloItems::fijar(QList<VexoItem> items)
{
    // A full reset: views drop every delegate and rebuild from the new list.
    beginResetModel();
    _items = std::move(items);
    endResetModel();
}

void ModeloItems::refrescarMarcas()
{
    // The guard matters: with no rows, `index(-1)` would make an invalid range. Only the sync role
    // is announced, so delegates redraw just the mark.
    if (!_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(_items.size()) - 1), {SincronizadoRol});
}

const VexoItem *ModeloItems::item(int fila) const
{
    if (fila < 0 || fila >= _items.size())
        return nullptr;
    return &_items.at(fila);
}

int ModeloItems::rowCount(const QModelIndex &padre) const
{
    // A flat list: any valid parent has no children.
    return padre.isValid() ? 0 : int(_items.size());
}

QVariant ModeloItems::data(const QModelIndex &indice, int rol) const
{
    const VexoItem *it = item(indice.row());
    if (!it || indice.parent().isValid())
        return {};
    switch (rol) {
    case IdRol:
        return it->id;
    case NombreRol:
    case Qt::DisplayRole:
        return it->nombre;
    case EsCarpetaRol:
        return it->esCarpeta;
    case PesoRol:
        return it->esCarpeta ? QStringLiteral("Carpeta") : peso(it->tamano);
    case DetalleRol: {
        QString d = it->esCarpeta ? QStringLiteral("Carpeta") : peso(it->tamano);
        if (it->actualizado)
            d += QStringLiteral(" · ") + ArchivosPageState::_fecha(*it->actualizado);
        return d;
    }
    case ImagenRol:
        return it->imagen.value_or(QString());
    case IconoRol:
        return iconoTipo(*it);
    case ColorRol:
        return colorTipo(it->nombre, it->esCarpeta);
    case SincronizadoRol:
        // With no `marcado` function set, no item shows the mark.
        return marcado ? marcado(*it) : false;
    }
    return {};
}

QHash<int, QByteArray> ModeloItems::roleNames() const
{
    return {
        {IdRol, "idItem"},
        {NombreRol, "nombre"},
        {EsCarpetaRol, "esCarpeta"},
        {DetalleRol, "detalle"},
        {PesoRol, "peso"},
        {ImagenRol, "imagen"},
        {IconoRol, "icono"},
        {ColorRol, "tono"},
        {SincronizadoRol, "sincronizado"},
    };
}
