#include "service/api.h"
#include "service/json_util.h"
#include "sync/remoto.h"

// The same request as Api::subirRuta. That one passes a braced temporary into
// a co_await expression, which GCC 12 destroys twice (the strings of the
// upload are then freed under the engine's feet); here the file description
// is a named variable.
QCoro::Task<QString> ApiRemoto::subirRuta(std::optional<QString> carpetaId, QString ruta, QString nombre)
{
    Api &api = Api::i();
    Parametros campos;
    if (carpetaId)
        campos.append({QStringLiteral("carpeta_id"), *carpetaId});
    const ArchivoElegido archivo{nombre, ruta, {}};
    const QString destino = QStringLiteral("/api/files/upload");
    const Respuesta r = co_await api._pedirMultipart(destino, campos, archivo);
    const QJsonValue v = api._json(r);
    const QJsonValue id = v.isObject() ? v.toObject().value(QLatin1String("id")) : QJsonValue(QJsonValue::Undefined);
    if (id.isUndefined() || id.isNull() || id.isObject() || id.isArray())
        throw FalloRespuesta(QStringLiteral("la respuesta no trae \"id\""));
    co_return textoDe(id);
}

QCoro::Task<QString> ApiRemoto::crearCarpeta(std::optional<QString> carpetaId, QString nombre)
{
    co_return co_await Api::i().crearCarpeta(std::move(carpetaId), std::move(nombre));
}

QCoro::Task<QList<VexoItem>> ApiRemoto::listar(std::optional<QString> carpetaId)
{
    co_return co_await Api::i().listar(std::move(carpetaId));
}

QCoro::Task<> ApiRemoto::eliminar(QString id)
{
    co_await Api::i().eliminar(std::move(id));
}

QCoro::Task<> ApiRemoto::renombrar(QString id, QString nombre)
{
    co_await Api::i().renombrar(std::move(id), std::move(nombre));
}
