/*
 * Implements the store on Windows. The whole protected file is read once into a JSON object and
 * rewritten after every change. Decryption and file work happen in leerAlmacen and guardarAlmacen;
 * this code handles only the JSON and the paths. Writes rewrite the file even when the value has
 * not changed.
 */
#include "service/almacen_dpapi.h"
#include "service/fallos.h"

#include "almacen_protegido.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

AlmacenDpapi::AlmacenDpapi(QString archivo) : _archivo(std::move(archivo)) {}

QString AlmacenDpapi::rutaPorDefecto()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/almacen.dat");
}

void AlmacenDpapi::_abrir()
{
    if (_abierto)
        return;
    // Marked as opened before the read, so a file that cannot be read or parsed counts as empty
    // and is not read again.
    _abierto = true;
    const vexo::win::Bytes claro = vexo::win::leerAlmacen(QDir::toNativeSeparators(_archivo).toStdWString());
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray(reinterpret_cast<const char *>(claro.data()), qsizetype(claro.size())));
    _datos = doc.isObject() ? doc.object() : QJsonObject();
}

void AlmacenDpapi::_guardar()
{
    const QByteArray json = QJsonDocument(_datos).toJson(QJsonDocument::Compact);
    // Creates the folder first. A failure of either step raises FalloArchivo, and by then _datos
    // has already changed in memory.
    if (!QDir().mkpath(QFileInfo(_archivo).absolutePath())
        || !vexo::win::guardarAlmacen(QDir::toNativeSeparators(_archivo).toStdWString(),
                                      vexo::win::Bytes(json.begin(), json.end())))
        throw FalloArchivo(QStringLiteral("no se pudo guardar el almacén"));
}

QCoro::Task<std::optional<QString>> AlmacenDpapi::leer(QString clave)
{
    _abrir();
    const QJsonValue v = _datos.value(clave);
    if (!v.isString())
        co_return std::nullopt;
    co_return v.toString();
}

QCoro::Task<> AlmacenDpapi::escribir(QString clave, QString valor)
{
    _abrir();
    _datos.insert(clave, valor);
    _guardar();
    co_return;
}

QCoro::Task<> AlmacenDpapi::quitar(QString clave)
{
    _abrir();
    _datos.remove(clave);
    _guardar();
    co_return;
}

QCoro::Task<> AlmacenDpapi::vaciar()
{
    _abrir();
    _datos = {};
    _guardar();
    co_return;
}
