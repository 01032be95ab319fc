// File, block and area operations of the service client.

#include "service/api.h"
#include "service/json_util.h"
#include "service/listado_json.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <exception>

namespace {
// Returns the array, or throws FalloRespuesta with "que" in the message. "que" is used only for
// that message.
QJsonArray arregloDe(const QJsonValue &v, const char *que)
{
    if (!v.isArray())
        throw FalloRespuesta(QStringLiteral("se esperaba una lista de %1").arg(QLatin1String(que)));
    return v.toArray();
}

// Items keep the order of the reply, and sorting is left to callers. A single element that is not
// an object fails the whole list; it is not skipped.
QList<VexoItem> itemsDe(const QJsonValue &v, const QString &base)
{
    QList<VexoItem> items;
    for (const QJsonValue &e : arregloDe(v, "elementos")) {
        if (!e.isObject())
            throw FalloRespuesta(QStringLiteral("un elemento no es un objeto"));
        items.append(VexoItem::fromJson(e.toObject(), base));
    }
    return items;
}

}

// leerListadoDirecto reads the raw bytes first. Only when it yields nothing is the whole body
// decoded as UTF-8 text and read through the general JSON path.
QList<VexoItem> itemsDeListado(const QByteArray &cuerpo, const QString &urlBase)
{
    if (std::optional<QList<VexoItem>> items = leerListadoDirecto(cuerpo, urlBase))
        return std::move(*items);
    return itemsDe(jsonDeTexto(QString::fromUtf8(cuerpo)), urlBase);
}

namespace {
// Whether the client reads this reply's body as UTF-8 JSON: a JSON type with no
// charset, or with UTF-8 named as its charset.
bool cuerpoUtf8(const QByteArray &tipoContenido)
{
    // Parameters are split on ';'. The first part is the media type, lower-cased. Each later
    // "charset=" part replaces the one before, with its quotes removed.
    const QList<QByteArray> partes = tipoContenido.split(';');
    const QByteArray mime = partes.value(0).trimmed().toLower();
    QByteArray charset; // the last one named counts
    for (qsizetype k = 1; k < partes.size(); ++k) {
        const QByteArray p = partes.at(k).trimmed().toLower();
        if (p.startsWith("charset="))
            charset = p.mid(8).trimmed().replace("\"", "");
    }
    // With no charset, the media type decides. "application/json" or "application/problem+json"
    // gives true, and "text/plain" gives false.
    if (charset.isEmpty())
        return mime == "application/json" || mime.endsWith("+json");
    // Once a charset is named, the media type is not checked. "text/plain; charset=\"UTF-8\""
    // gives true, and "application/json; charset=latin1" gives false.
    return charset == "utf-8" || charset == "utf8";
}

// A missing member throws, and so does a null, object or array member, or a v that is not an
// object. Only scalar members reach textoDe.
QString miembroTexto(const QJsonValue &v, const char *clave)
{
    const QJsonValue m = v.isObject() ? v.toObject().value(QLatin1String(clave)) : QJsonValue(QJsonValue::Undefined);
    if (m.isUndefined() || m.isNull() || m.isObject() || m.isArray())
        throw FalloRespuesta(QStringLiteral("la respuesta no trae \"%1\"").arg(QLatin1String(clave)));
    return textoDe(m);
}

// Takes the headers by value and appends the form Content-Type. It pairs with bodies built by
// formulario().
Cabeceras cabecerasFormulario(Cabeceras c)
{
    c.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded; charset=utf-8")));
    return c;
}

// The extra pairs go after p. Scope parameters from _amb therefore come first on the wire.
Parametros con(Parametros p, std::initializer_list<QPair<QString, QString>> mas)
{
    for (const auto &m : mas)
        p.append(m);
    return p;
}

QByteArray nombreEnComillas(const QString &nombre)
{
    // The file name travels in a quoted header parameter, written as browsers
    // write it: the quote, CR and LF become %22, %0D and %0A, every other byte is
    // raw UTF-8. A "%" that would read as one of those (or as %25) is itself sent
    // as %25, so a name holding a literal "%22" arrives unchanged; any other
    // name goes exactly as a browser sends it.
    const QByteArray b = nombre.toUtf8();
    // Looks at the two bytes after index i; at the end of the name, this is false. The second byte
    // is upper-cased, so "%0d" and "%0a" count as codes too.
    auto pareceCodigo = [&b](qsizetype i) {
        if (i + 2 >= b.size())
            return false;
        const char alto = b.at(i + 1), bajo = char(QChar::toUpper(uchar(b.at(i + 2))));
        return (alto == '2' && (bajo == '2' || bajo == '5')) || (alto == '0' && (bajo == 'D' || bajo == 'A'));
    };
    QByteArray salida = "\"";
    // For the name a"b%22, the output is "a%22b%2522". For 50%, the output is "50%", because the
    // trailing % stays raw.
    for (qsizetype i = 0; i < b.size(); ++i) {
        const char c = b.at(i);
        if (c == '"')
            salida += "%22";
        else if (c == '\r')
            salida += "%0D";
        else if (c == '\n')
            salida += "%0A";
        else if (c == '%' && pareceCodigo(i))
            salida += "%25";
        else
            salida += c;
    }
    return salida + '"';
}
}

// Form fields go first, in the order given, and the file goes last as the part named "file". A
// file given by path is streamed through a QFile that partes owns; otherwise the bytes in
// contenido are sent. Each early failure deletes partes, which also deletes the QFile.
QCoro::Task<Respuesta> Api::_pedirMultipart(QString ruta, Parametros campos, ArchivoElegido archivo)
{
    auto *partes = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[clave, valor] : campos) {
        QHttpPart p;
        p.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + clave.toUtf8() + '"');
        p.setBody(valor.toUtf8());
        partes->append(p);
    }
    QHttpPart parteArchivo;
    parteArchivo.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=" + nombreEnComillas(archivo.nombre));
    parteArchivo.setRawHeader("Content-Type", "application/octet-stream");
    if (!archivo.ruta.isEmpty()) {
        auto *f = new QFile(archivo.ruta, partes);
        if (QFileInfo(archivo.ruta).isDir()) {
            delete partes;
            throw FalloArchivo(QStringLiteral("es una carpeta"));
        }
        if (!f->open(QIODevice::ReadOnly)) {
            const QString motivo = f->errorString();
            delete partes;
            throw FalloArchivo(motivo);
        }
        parteArchivo.setBodyDevice(f);
    } else {
        parteArchivo.setBody(archivo.contenido);
    }
    partes->append(parteArchivo);

    // The first pair from _auth() is taken as the request's Authorization value. It goes to
    // _recibir, which puts it in Respuesta.
    const Cabeceras cab = _auth();
    QNetworkRequest pedido = _pedido(ruta, {}, cab);
    // After the post, partes is reparented to the reply, so the parts and the file live exactly as
    // long as the reply.
    QNetworkReply *reply = _red.post(pedido, partes);
    partes->setParent(reply);
    // Emitted before the reply is awaited, so a listener can follow uploadProgress from the first
    // byte.
    Q_EMIT subidaEnviada(reply);
    co_return co_await _recibir(reply, cab.first().second);
}

QCoro::Task<QList<VexoItem>> Api::listar(std::optional<QString> carpetaId, QString ambito)
{
    Parametros q = _amb(ambito);
    if (carpetaId)
        q.append({QStringLiteral("carpeta_id"), *carpetaId});
    const Respuesta r = co_await _pedir("GET", QStringLiteral("/api/files"), q, _auth());
    // Error statuses, and bodies the client does not read as UTF-8 JSON, go through _json and the
    // generic element check, then are sorted.
    if (r.estado >= 400 || !cuerpoUtf8(r.tipoContenido)) {
        QList<VexoItem> items = itemsDe(_json(r), _base);
        ordenarItems(items);
        co_return items;
    }
    // A successful listing is read from its bytes: a folder of many items never
    // exists as a text or a parsed document besides its items.
    const auto leer = [](const QByteArray &cuerpo, const QString &base) {
        QList<VexoItem> items = itemsDeListado(cuerpo, base);
        ordenarItems(items);
        return items;
    };
    // With the default of 2,097,152 bytes, a 1 MiB listing is read inline and a 3 MiB one on a
    // worker thread.
    if (r.cuerpo.size() < listadoEnHiloDesde)
        co_return leer(r.cuerpo, _base);
    // A big folder takes a good part of a second: read on a worker thread, and a
    // reply that cannot be read fails here, on this thread, as it would inline.
    struct Leido {
        QList<VexoItem> items;
        std::exception_ptr fallo;
    };
    // The body and base are captured by value, so the worker touches neither Api nor r. Any
    // exception is caught there and carried back as an exception_ptr.
    Leido leido = co_await QtConcurrent::run([leer, cuerpo = r.cuerpo, base = _base] {
        Leido l;
        try {
            l.items = leer(cuerpo, base);
        } catch (...) {
            l.fallo = std::current_exception();
        }
        return l;
    });
    // A failure is rethrown on the calling coroutine's thread, so callers see the same exception
    // as with inline reading.
    if (leido.fallo)
        std::rethrow_exception(leido.fallo);
    co_return std::move(leido.items);
}

QCoro::Task<> Api::subir(std::optional<QString> carpetaId, ArchivoElegido archivo, QString ambito)
{
    Parametros campos = _amb(ambito);
    if (carpetaId)
        campos.append({QStringLiteral("carpeta_id"), *carpetaId});
    const Respuesta r = co_await _pedirMultipart(QStringLiteral("/api/files/upload"), campos, archivo);
    // The reply body is checked only through _json, and its value is dropped.
    _json(r);
}

QCoro::Task<QString> Api::subirRuta(std::optional<QString> carpetaId, QString ruta, QString nombre, QString ambito)
{
    Parametros campos = _amb(ambito);
    if (carpetaId)
        campos.append({QStringLiteral("carpeta_id"), *carpetaId});
    // A named argument: GCC 12 destroys a braced temporary passed to a coroutine twice.
    const ArchivoElegido archivo{nombre, ruta, {}};
    const Respuesta r = co_await _pedirMultipart(QStringLiteral("/api/files/upload"), campos, archivo);
    // The reply's "id" member is returned as text; if it is missing, null or not a scalar,
    // FalloRespuesta is thrown.
    co_return miembroTexto(_json(r), "id");
}

QCoro::Task<QString> Api::crearCarpeta(std::optional<QString> carpetaId, QString nombre, QString ambito)
{
    // Field order on the wire is scope, then name, then carpeta_id when one is given.
    Parametros campos = con(_amb(ambito), {{QStringLiteral("name"), nombre}});
    if (carpetaId)
        campos.append({QStringLiteral("carpeta_id"), *carpetaId});
    const Cabeceras cab = cabecerasFormulario(_auth());
    const Respuesta r = co_await _pedir("POST", QStringLiteral("/api/files/folder"), {}, cab, formulario(campos));
    co_return miembroTexto(_json(r), "id");
}

QCoro::Task<> Api::renombrar(QString id, QString nombre, QString ambito)
{
    const Parametros campos = con(_amb(ambito), {{QStringLiteral("id"), id}, {QStringLiteral("name"), nombre}});
    const Cabeceras cab = cabecerasFormulario(_auth());
    _json(co_await _pedir("POST", QStringLiteral("/api/files/rename"), {}, cab, formulario(campos)));
}

QCoro::Task<> Api::eliminar(QString id, QString ambito)
{
    const Parametros campos = con(_amb(ambito), {{QStringLiteral("id"), id}});
    const Cabeceras cab = cabecerasFormulario(_auth());
    // DELETE carries its fields as a form body, not as a query.
    _json(co_await _pedir("DELETE", QStringLiteral("/api/files"), {}, cab, formulario(campos)));
}

QCoro::Task<QUrl> Api::urlDescarga(QString id, QString ambito, bool ver)
{
    Parametros q = con(_amb(ambito), {{QStringLiteral("id"), id}});
    if (ver)
        q.append({QStringLiteral("ver"), QStringLiteral("1")});
    // Redirects are not followed, so the Location of a 3xx reply becomes the result instead of the
    // file itself.
    const Respuesta r = co_await _pedir("GET", QStringLiteral("/api/files/download"), q, _auth(), {}, false);
    if (r.estado >= 300 && r.estado <= 399 && !r.ubicacion.isEmpty()) {
        const QUrl destino = QUrl::fromEncoded(r.ubicacion);
        co_return destino.isRelative() ? QUrl(_base).resolved(destino) : destino;
    }
    // Any other reply goes through _json first. If that does not throw, the call still fails,
    // because such a reply carries no link.
    _json(r);
    throw ApiError(QStringLiteral("No se pudo obtener el enlace de descarga."));
}

QCoro::Task<QString> Api::enlaceCompartir(VexoItem item)
{
    // An item with no preview sends an empty preview parameter.
    const Parametros q = {{QStringLiteral("preview"), item.preview.value_or(QString())}};
    const Respuesta r = co_await _pedir("GET", QStringLiteral("/api/files/share"), q, _auth());
    co_return miembroTexto(_json(r), "url");
}

QCoro::Task<> Api::asignarArea(VexoItem item, std::optional<QString> areaId, QString ambito)
{
    // The JSON object keeps this key order. "ambito" is present only when the scope is non-empty.
    QList<QPair<QString, QJsonValue>> cuerpo;
    if (!ambito.isEmpty())
        cuerpo.append({QStringLiteral("ambito"), ambito});
    cuerpo.append({QStringLiteral("id"), item.id});
    cuerpo.append({QStringLiteral("tipo"), item.esCarpeta ? QStringLiteral("carpeta") : QStringLiteral("archivo")});
    // With no area given, area_id is sent as JSON null, not omitted.
    cuerpo.append({QStringLiteral("area_id"), areaId ? QJsonValue(*areaId) : QJsonValue(QJsonValue::Null)});
    _json(co_await _pedir("POST", QStringLiteral("/api/files/area"), {}, _jsonAuth(), objetoOrdenado(cuerpo)));
}

QCoro::Task<> Api::reportarArchivo(QString id, QString motivo)
{
    const QByteArray cuerpo = objetoOrdenado({{QStringLiteral("id"), id}, {QStringLiteral("motivo"), motivo}});
    _json(co_await _pedir("POST", QStringLiteral("/api/files/reportar"), {}, _jsonAuth(), cuerpo));
}

QCoro::Task<> Api::bloquear(QString id)
{
    const QByteArray cuerpo = objetoOrdenado({{QStringLiteral("id"), id}});
    _json(co_await _pedir("POST", QStringLiteral("/api/bloqueos"), {}, _jsonAuth(), cuerpo));
}

QCoro::Task<> Api::desbloquear(QString id)
{
    // The id is percent-encoded so it stays a single path segment even if it holds '/' or '?'.
    const QString ruta = QStringLiteral("/api/bloqueos/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
    _json(co_await _pedir("DELETE", ruta, {}, _auth()));
}

QCoro::Task<QList<QJsonObject>> Api::bloqueados()
{
    const QJsonValue v = _json(co_await _pedir("GET", QStringLiteral("/api/bloqueos"), {}, _auth()));
    QList<QJsonObject> lista;
    // Each entry must be an object, or the whole call fails.
    for (const QJsonValue &e : arregloDe(v, "bloqueos")) {
        if (!e.isObject())
            throw FalloRespuesta(QStringLiteral("un bloqueo no es un objeto"));
        lista.append(e.toObject());
    }
    co_return lista;
}

QCoro::Task<Areas> Api::areas()
{
    const QJsonValue v = _json(co_await _pedir("GET", QStringLiteral("/api/areas"), {}, _auth()));
    if (!v.isObject())
        throw FalloRespuesta(QStringLiteral("la respuesta de áreas no es un objeto"));
    const QJsonObject o = v.toObject();
    Areas res;
    // Entries are not checked to be objects. A missing "nombre" becomes an empty string.
    for (const QJsonValue &e : arregloDe(o.value(QLatin1String("areas")), "áreas")) {
        const QJsonObject a = e.toObject();
        const QJsonValue nombre = a.value(QLatin1String("nombre"));
        // "leer" counts only when it is literally JSON true; the string "true" or the number 1
        // gives false.
        res.areas.append({textoDe(a.value(QLatin1String("id"))), nombre.isUndefined() ? QString() : textoDe(nombre),
                          a.value(QLatin1String("leer")) == QJsonValue(true)});
    }
    // gestionar and ia follow the same rule: only a JSON true sets them.
    res.gestionar = o.value(QLatin1String("gestionar")) == QJsonValue(true);
    res.ia = o.value(QLatin1String("ia")) == QJsonValue(true);
    co_return res;
}

QCoro::Task<QList<VexoItem>> Api::archivosDeArea(QString id)
{
    // Same path encoding as desbloquear, with "/archivos" appended after the encoded id.
    const QString ruta = QStringLiteral("/api/areas/") + QString::fromLatin1(QUrl::toPercentEncoding(id)) + QStringLiteral("/archivos");
    co_return itemsDe(_json(co_await _pedir("GET", ruta, {}, _auth())), _base);
}

QCoro::Task<QStringList> Api::proveedoresIa()
{
    const QJsonValue v = _json(co_await _pedir("GET", QStringLiteral("/api/ia/aviso"), {}, _auth()));
    if (!v.isObject())
        throw FalloRespuesta(QStringLiteral("la respuesta de proveedores no es un objeto"));
    QStringList res;
    // Each entry goes through textoDe with no object check, in reply order.
    for (const QJsonValue &e : arregloDe(v.toObject().value(QLatin1String("proveedores")), "proveedores"))
        res.append(textoDe(e));
    co_return res;
}
