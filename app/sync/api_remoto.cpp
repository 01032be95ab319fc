/*
 * ApiRemoto passes each remote operation to the Api singleton, moving its arguments along. It
 * awaits each call so the result, or anything thrown, reaches the caller unchanged.
 */
#include "service/api.h"
#include "sync/remoto.h"

QCoro::Task<QString> ApiRemoto::subirRuta(std::optional<QString> carpetaId, QString ruta, QString nombre)
{
    co_return co_await Api::i().subirRuta(std::move(carpetaId), std::move(ruta), std::move(nombre));
}

QCoro::Task<QString> ApiRemoto::crearCarpeta(std::optional<QString> carpetaId, QString nombre)
{
    co_return co_await Api::i().crearCarpeta(std::move(carpetaId), std::move(nombre));
}

QCoro::Task<QList<VexoItem>> ApiRemoto::listar(std::optional<QString> carpetaId)
{
    co_return co_await Api::i().listar(std::move(carpetaId));
}

// This one only waits for Api to finish, and has no result to give back.
QCoro::Task<> ApiRemoto::eliminar(QString id)
{
    co_await Api::i().eliminar(std::move(id));
}

QCoro::Task<> ApiRemoto::renombrar(QString id, QString nombre)
{
    co_await Api::i().renombrar(std::move(id), std::move(nombre));
}
