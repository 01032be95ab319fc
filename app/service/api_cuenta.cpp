// Profile, account deletion and area management operations of the service client.

#include "service/api.h"
#include "service/json_util.h"

#include <QUrl>

namespace {
QString rutaArea(const QString &id)
{
    // Percent-encoding keeps a '/' or '?' in the id inside one path segment: id "a/b" gives
    // "/api/areas/a%2Fb".
    return QStringLiteral("/api/areas/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}
}

QCoro::Task<QJsonObject> Api::perfil()
{
    const QJsonValue v = _json(co_await _pedir("GET", QStringLiteral("/api/perfil"), {}, _auth()));
    if (!v.isObject())
        throw FalloRespuesta(QStringLiteral("el perfil no es un objeto"));
    co_return v.toObject();
}

QCoro::Task<> Api::guardarNombre(QString nombre)
{
    const QByteArray cuerpo = objetoOrdenado({{QStringLiteral("nombre"), nombre}});
    // Copied before the request so that afterwards a sign-out, or a sign-in to another session,
    // can be told apart from the session that asked.
    const std::optional<QString> sesion = _token;
    _json(co_await _pedir("PATCH", QStringLiteral("/api/perfil"), {}, _jsonAuth(), cuerpo));
    // A sign-out while the request ran leaves nothing to rename.
    if (!_token || _token != sesion)
        co_return;
    // Reached only when the request ended without an exception, so local copies change only after
    // the service took the new name.
    _fijarSesion(_token, nombre);
    co_await _almacen->escribir(QStringLiteral("nombre"), nombre);
}

QCoro::Task<> Api::codigoEliminar()
{
    // No body is sent; eliminarCuenta later takes a codigo in its body.
    _json(co_await _pedir("POST", QStringLiteral("/api/cuenta/eliminar/codigo"), {}, _auth()));
}

QCoro::Task<> Api::eliminarCuenta(QString codigo)
{
    // Member order is kept as written: codigo "1234" gives {"codigo":"1234"}.
    const QByteArray cuerpo = objetoOrdenado({{QStringLiteral("codigo"), codigo}});
    _json(co_await _pedir("POST", QStringLiteral("/api/cuenta/eliminar"), {}, _jsonAuth(), cuerpo));
}

QCoro::Task<> Api::cancelarEliminacion()
{
    // Same path as eliminarCuenta, told apart only by the DELETE method.
    _json(co_await _pedir("DELETE", QStringLiteral("/api/cuenta/eliminar"), {}, _auth()));
}

QCoro::Task<> Api::crearArea(QString nombre)
{
    const QByteArray cuerpo = objetoOrdenado({{QStringLiteral("nombre"), nombre}});
    _json(co_await _pedir("POST", QStringLiteral("/api/areas"), {}, _jsonAuth(), cuerpo));
}

QCoro::Task<> Api::borrarArea(QString id)
{
    _json(co_await _pedir("DELETE", rutaArea(id), {}, _auth()));
}

QCoro::Task<> Api::leerArea(QString id, bool leer)
{
    // The flag goes out as a JSON boolean: {"leer":true}.
    const QByteArray cuerpo = objetoOrdenado({{QStringLiteral("leer"), leer}});
    _json(co_await _pedir("PATCH", rutaArea(id), {}, _jsonAuth(), cuerpo));
}
