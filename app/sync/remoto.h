#pragma once
// The sync engine's way to the service. ApiRemoto is the real one, over the
// service client in the own scope; tests give the engine a fake.

#include "service/vexo_item.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class RemotoSync {
public:
    virtual ~RemotoSync() = default;
    // Uploads a local file under `nombre` into the folder (none: the root); the new id.
    virtual QCoro::Task<QString> subirRuta(std::optional<QString> carpetaId, QString ruta, QString nombre) = 0;
    // Creates a folder; its id.
    virtual QCoro::Task<QString> crearCarpeta(std::optional<QString> carpetaId, QString nombre) = 0;
    // The items of a folder, folders first.
    virtual QCoro::Task<QList<VexoItem>> listar(std::optional<QString> carpetaId) = 0;
    virtual QCoro::Task<> eliminar(QString id) = 0;
    virtual QCoro::Task<> renombrar(QString id, QString nombre) = 0;
};

// Each operation is the service client's own, in the own scope.
class ApiRemoto : public RemotoSync {
public:
    QCoro::Task<QString> subirRuta(std::optional<QString> carpetaId, QString ruta, QString nombre) override;
    QCoro::Task<QString> crearCarpeta(std::optional<QString> carpetaId, QString nombre) override;
    QCoro::Task<QList<VexoItem>> listar(std::optional<QString> carpetaId) override;
    QCoro::Task<> eliminar(QString id) override;
    QCoro::Task<> renombrar(QString id, QString nombre) override;
};
