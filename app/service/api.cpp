/*
 * Client of the service's HTTP API. It builds requests against a base URL that must use https or
 * loopback http, sends them through _red, and turns replies into Respuesta values or thrown
 * failures. _pedir builds and sends, _recibir waits while checking redirects, time and cuts, and
 * _json maps statuses to values or ApiError, expiring the session on a 401. The token and name
 * live in memory and in the protected store, and _fijarSesion is where the in-memory pair changes
 * and signals fire. Sign-in by password and sign-in through the browser with a PKCE code both end
 * in _guardar, which also drops per-person preferences when the account differs from the last one
 * recorded.
 */
#include "service/api.h"
#include "service/token_portador.h"
#include "platform/ingreso_navegador.h"
#include "platform/tarea.h"
#include "service/json_util.h"
#include "service/pkce.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>
#include <qcoro/qcoronetworkreply.h>

#include <stdexcept>

namespace {
// Process-wide instance: i() creates it on first use and instalar replaces it.
Api *gInstancia = nullptr;

bool esLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress a(host);
    return !a.isNull() && a.isLoopback();
}

// Failures of the connection itself, as opposed to statuses the service chose
// (4xx and 5xx) and to HTTP spoken wrongly. A redirect refused by policy is a
// complete reply, not a broken one.
bool esFalloDeRed(QNetworkReply::NetworkError e)
{
    if (e == QNetworkReply::TooManyRedirectsError || e == QNetworkReply::InsecureRedirectError)
        return false;
    // Relies on the order of QNetworkReply's codes: those below ContentAccessDenied (201) are
    // connection and proxy errors, while 201 and above are content, protocol and server errors.
    return e != QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied;
}

// Same scheme, host and port (a missing port is the scheme's own).
bool mismoOrigen(const QUrl &a, const QUrl &b)
{
    auto puerto = [](const QUrl &u) { return u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80); };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && puerto(a) == puerto(b);
}

// Marks on a reply of why the client ended it.
const char kAjena[] = "vexo_redireccion_ajena";
const char kQuieta[] = "vexo_sin_movimiento";

QString decodificar(const Respuesta &r);

bool esJson(const QByteArray &tipoContenido)
{
    // Only the MIME type before any parameters is compared, lowercased, so
    // "Application/Problem+JSON; charset=utf-8" counts as JSON.
    const QByteArray mime = tipoContenido.split(';').value(0).trimmed().toLower();
    return mime == "application/json" || mime.endsWith("+json");
}

// The network layer does not always say that a connection closed early: it may
// take what came for the whole body (a status with an error of its own, 4xx or
// 5xx, hides the cut; a close between chunks can pass for the end). A body
// shorter than its announced length was cut; so was a chunked JSON body that
// is not JSON, since a close is the only way a sent JSON text loses its end.
bool cuerpoCortado(const QNetworkReply &reply, const Respuesta &r)
{
    const QByteArray codificacion = reply.rawHeader("Content-Encoding").trimmed().toLower();
    const bool identidad = codificacion.isEmpty() || codificacion == "identity";
    bool hayLargo = false;
    const qint64 largo = reply.rawHeader("Content-Length").trimmed().toLongLong(&hayLargo);
    // Only an unencoded body can be compared with Content-Length, since with a content encoding
    // the header counts the encoded bytes.
    if (identidad && hayLargo && r.cuerpo.size() < largo)
        return true;
    const bool trozos = reply.rawHeader("Transfer-Encoding").toLower().contains("chunked");
    // An empty or blank chunked body is not called cut.
    return trozos && identidad && esJson(r.tipoContenido) && !r.cuerpo.trimmed().isEmpty() && jsonDeTexto(decodificar(r)).isUndefined();
}

QString decodificar(const Respuesta &r)
{
    const QList<QByteArray> partes = r.tipoContenido.split(';');
    QByteArray charset;
    // Parameters after the first ';' are scanned, the last charset wins and quotes are stripped:
    // charset="ISO-8859-1" gives ISO-8859-1.
    for (qsizetype k = 1; k < partes.size(); ++k) {
        const QByteArray p = partes.at(k).trimmed();
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().replace("\"", "");
    }
    if (charset.isEmpty())
        return esJson(r.tipoContenido) ? QString::fromUtf8(r.cuerpo) : QString::fromLatin1(r.cuerpo);
    QStringDecoder dec(charset.constData());
    // An unknown charset name falls back to UTF-8.
    if (!dec.isValid())
        return QString::fromUtf8(r.cuerpo);
    return dec.decode(r.cuerpo);
}
}

Api::Api(const QString &urlBase, std::shared_ptr<AlmacenProtegido> almacen, QObject *parent)
    : QObject(parent), _base(urlBase), _almacen(std::move(almacen))
{
    // Trailing slashes are removed, so a path that starts with '/' joins without a double slash.
    while (_base.endsWith(QLatin1Char('/')))
        _base.chop(1);
}

Api::~Api()
{
    // Clears the global only if it still points here, so destroying a replaced instance leaves the
    // installed one in place.
    if (gInstancia == this)
        gInstancia = nullptr;
}

Api &Api::i()
{
    if (!gInstancia)
        gInstancia = new Api(QStringLiteral(VEXO_URL_BASE), almacenDelUsuario());
    return *gInstancia;
}

void Api::instalar(Api *api)
{
    // The previous instance is not deleted here.
    gInstancia = api;
}

static void comprobarBaseOFallo(const QString &urlBase)
{
    // Turns the validation error into a FalloConexion with the same text.
    try {
        Api::comprobarBase(urlBase);
    } catch (const std::invalid_argument &e) {
        throw FalloConexion(QString::fromUtf8(e.what()));
    }
}

void Api::comprobarBase(const QString &urlBase)
{
    const QUrl u(urlBase);
    if (!u.isValid() || u.host().isEmpty())
        throw std::invalid_argument("la dirección del servicio no es válida");
    if (u.scheme() == QLatin1String("https"))
        return;
    if (u.scheme() == QLatin1String("http") && esLoopback(u.host()))
        return;
    throw std::invalid_argument("la dirección del servicio debe usar https");
}

// ---------------------------------------------------------------- headers and bodies

Cabeceras Api::_auth() const
{
    // The Bearer header is always sent; with no token it carries only "Bearer ".
    return {{"Authorization", "Bearer " + _token.value_or(QString()).toUtf8()}, {"Accept", "application/json"}};
}

Cabeceras Api::_jsonAuth() const
{
    Cabeceras c = _auth();
    c.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return c;
}

Parametros Api::_amb(const QString &ambito)
{
    // An empty scope adds no parameter.
    if (ambito.isEmpty())
        return {};
    return {{QStringLiteral("ambito"), ambito}};
}

QByteArray Api::consultaCodificada(const Parametros &consulta)
{
    QByteArray q;
    for (const auto &[clave, valor] : consulta) {
        if (!q.isEmpty())
            q += '&';
        // Keys and values are percent-encoded in order; a space becomes %20 here, unlike in
        // formulario.
        q += QUrl::toPercentEncoding(clave) + '=' + QUrl::toPercentEncoding(valor);
    }
    return q;
}

QByteArray Api::formulario(const Parametros &campos)
{
    QByteArray out;
    for (const auto &[clave, valor] : campos) {
        if (!out.isEmpty())
            out += '&';
        // Form encoding: toPercentEncoding leaves the space raw and it becomes '+', so "a b" gives
        // a+b, while a literal '+' is encoded as %2B.
        out += QUrl::toPercentEncoding(clave, " ").replace(' ', '+');
        out += '=';
        out += QUrl::toPercentEncoding(valor, " ").replace(' ', '+');
    }
    return out;
}

// ---------------------------------------------------------------- transport

QCoro::Task<Respuesta> Api::_pedir(QByteArray metodo, QString ruta, Parametros consulta, Cabeceras cabeceras,
                                   QByteArray cuerpo, bool seguirRedirecciones, int limiteMs)
{
    // May throw before anything is sent, after cortarTodo or with an invalid base.
    QNetworkRequest pedido = _pedido(ruta, consulta, cabeceras);
    QByteArray autorizacion;
    // The last Authorization header, matched in any case, is remembered so a 401 can be traced to
    // the token it answered.
    for (const auto &[nombre, valor] : cabeceras) {
        if (nombre.compare("authorization", Qt::CaseInsensitive) == 0)
            autorizacion = valor;
    }
    // The manual policy replaces the origin check: redirects then come back as 3xx replies, with
    // the Location header in ubicacion.
    if (!seguirRedirecciones)
        pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply *reply = nullptr;
    // Methods other than GET and POST go through sendCustomRequest, with the body.
    if (metodo == "GET")
        reply = _red.get(pedido);
    else if (metodo == "POST")
        reply = _red.post(pedido, cuerpo);
    else
        reply = _red.sendCustomRequest(pedido, metodo, cuerpo);
    co_return co_await _recibir(reply, autorizacion, limiteMs);
}

QCoro::Task<Respuesta> Api::_recibir(QNetworkReply *reply, QByteArray autorizacion, int limiteMs)
{
    // deleteLater rather than delete, since the reply may still be delivering signals when this
    // coroutine ends, also when it ends by a throw.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guardia(reply, [](QNetworkReply *r) { r->deleteLater(); });

    // The session token goes to the service's own origin only: a redirect of a
    // service request elsewhere is not followed (the request would carry the
    // token along) and the reply counts as malformed.
    const QVariant politica = reply->request().attribute(QNetworkRequest::RedirectPolicyAttribute);
    // The check is installed only under the policy _pedido sets; a manual policy skips it.
    if (politica.toInt() == QNetworkRequest::UserVerifiedRedirectPolicy) {
        const QUrl base(_base);
        connect(reply, &QNetworkReply::redirected, reply, [reply, base](const QUrl &destino) {
            // The target is resolved against the current URL, so a relative Location stays on the
            // same origin.
            if (mismoOrigen(reply->url().resolved(destino), base)) {
                Q_EMIT reply->redirectAllowed();
                return;
            }
            reply->setProperty(kAjena, true);
            reply->abort();
        });
    }

    // Without a limit of its own, a request may last as long as bytes keep
    // moving in either direction; it ends once they stop for limiteQuietoMs.
    QTimer quieta;
    if (limiteMs > 0) {
        // A positive limiteMs aborts the whole request after that many milliseconds, whether data
        // is moving or not.
        QTimer::singleShot(limiteMs, reply, &QNetworkReply::abort);
    } else if (limiteQuietoMs > 0 && !reply->isFinished()) {
        quieta.setSingleShot(true);
        quieta.setInterval(limiteQuietoMs);
        // Every connection uses quieta as its context, so they all end when this frame is
        // destroyed.
        const auto seMueve = [&quieta] { quieta.start(); };
        connect(reply, &QNetworkReply::uploadProgress, &quieta, seMueve);
        connect(reply, &QNetworkReply::downloadProgress, &quieta, seMueve);
        connect(reply, &QNetworkReply::metaDataChanged, &quieta, seMueve);
        connect(reply, &QNetworkReply::redirected, &quieta, seMueve);
        connect(reply, &QIODevice::readyRead, &quieta, seMueve);
        connect(&quieta, &QTimer::timeout, reply, [reply] {
            // The mark lets the abort be reported as an inactivity timeout rather than as a plain
            // cancel.
            reply->setProperty(kQuieta, true);
            reply->abort();
        });
        quieta.start();
    }

    co_await reply;
    // Stopped so that no late timeout aborts anything after the reply has finished.
    quieta.stop();

    // The marks are checked before the HTTP status, because an aborted reply may still carry a
    // status.
    if (reply->property(kAjena).toBool())
        throw FalloRespuesta(QStringLiteral("el servicio redirigió el pedido a otro origen: ") + reply->url().toString());
    if (reply->property(kQuieta).toBool())
        throw FalloConexion(QStringLiteral("la conexión estuvo %1 s sin mover datos").arg(limiteQuietoMs / 1000.0));
    // Aborts made by cortarTodo are reported as an interruption, whatever the reply says.
    if (_cortado)
        throw FalloConexion(QStringLiteral("pedido interrumpido"));

    const QVariant estado = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!estado.isValid()) {
        // No HTTP reply at all. Something that spoke but not HTTP is a reply of
        // the wrong shape; everything else (refused, reset, unreachable, out of
        // time) is a connection failure.
        switch (reply->error()) {
        case QNetworkReply::ProtocolFailure:
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::ProtocolInvalidOperationError:
            throw FalloRespuesta(reply->errorString());
        default:
            throw FalloConexion(reply->errorString());
        }
    }
    // The headers came but the connection then broke (closed or reset before
    // the announced length or the last chunk, out of time): what arrived is
    // not the reply, whatever its status says.
    if (esFalloDeRed(reply->error()))
        throw FalloConexion(reply->errorString());
    Respuesta r;
    // Statuses of 400 and above are returned too; _json or the caller decides what they mean.
    r.estado = estado.toInt();
    r.cuerpo = reply->readAll();
    r.tipoContenido = reply->rawHeader("Content-Type");
    r.ubicacion = reply->rawHeader("Location");
    // Carried so that _expirar can match a 401 to the token it was sent with.
    r.autorizacion = autorizacion;
    if (cuerpoCortado(*reply, r))
        throw FalloConexion(QStringLiteral("la conexión se cortó antes del final de la respuesta"));
    co_return r;
}

QNetworkRequest Api::_pedido(const QString &ruta, const Parametros &consulta, const Cabeceras &cabeceras) const
{
    // After cortarTodo every new request fails at once; nothing shown here resets _cortado.
    if (_cortado)
        throw FalloConexion(QStringLiteral("pedido interrumpido"));
    comprobarBaseOFallo(_base);
    QString direccion = _base + ruta;
    if (!consulta.isEmpty())
        direccion += QLatin1Char('?') + QString::fromLatin1(consultaCodificada(consulta));
    // StrictMode makes a malformed address invalid instead of repairing it.
    QNetworkRequest pedido(QUrl(direccion, QUrl::StrictMode));
    for (const auto &[nombre, valor] : cabeceras)
        pedido.setRawHeader(nombre, valor);
    // Redirects are followed only within the service's origin (see _recibir).
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    return pedido;
}

void Api::cortarTodo()
{
    // Set first, so requests started by callers resumed by the aborts fail in _pedido.
    _cortado = true;
    const QList<QNetworkReply *> enCurso = _red.findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    // Each reply is held by a QPointer, since aborting one can delete others before the loop
    // reaches them.
    QList<QPointer<QNetworkReply>> vivas(enCurso.cbegin(), enCurso.cend());
    // Aborting resumes the waiting caller at once, which may release other replies.
    for (const QPointer<QNetworkReply> &r : vivas) {
        if (r && !r->isFinished())
            r->abort();
    }
}

// ---------------------------------------------------------------- reply mapping

QJsonValue Api::_json(const Respuesta &r)
{
    const QString texto = decodificar(r);
    // An empty body gives Undefined; any other text goes through jsonDeTexto.
    const QJsonValue valor = texto.isEmpty() ? QJsonValue(QJsonValue::Undefined) : jsonDeTexto(texto);

    // A 401 is handled before any other status check and whatever the body says; the third
    // argument flags the expiry.
    if (r.estado == 401) {
        _expirar(r);
        throw ApiError(QStringLiteral("Su sesión expiró. Inicie sesión de nuevo."), 0, true);
    }
    if (r.estado < 400)
        return valor;

    QString mensaje;
    if (valor.isObject()) {
        const QJsonObject o = valor.toObject();
        // The first of error or message that is present and not null becomes the text, so
        // {"error":"x","message":"y"} gives x.
        for (const char *clave : {"error", "message"}) {
            const QJsonValue m = o.value(QLatin1String(clave));
            if (!m.isUndefined() && !m.isNull()) {
                mensaje = textoDe(m);
                break;
            }
        }
    }
    // Only when neither member was found: a 500 with no usable body gives "Error del servidor
    // (500)".
    if (mensaje.isNull())
        mensaje = QStringLiteral("Error del servidor (%1)").arg(r.estado);
    throw ApiError(mensaje, r.estado, false);
}

void Api::_expirar(const Respuesta &r)
{
    if (!_token)
        return;
    // A 401 that answers a request made with another token leaves the current session alone. A
    // request with no Authorization header still expires it.
    if (!r.autorizacion.isEmpty() && r.autorizacion != "Bearer " + _token->toUtf8())
        return;
    // The session is cleared in memory at once; the stored token and name are removed in the
    // background, and alExpirar is launched after.
    _fijarSesion(std::nullopt, QString());
    // The store is passed as an argument, so the coroutine holds its own shared_ptr and does not
    // reach through this.
    lanzar([](std::shared_ptr<AlmacenProtegido> a) -> QCoro::Task<> {
        co_await a->quitar(QStringLiteral("token"));
        co_await a->quitar(QStringLiteral("nombre"));
    }(_almacen));
    if (alExpirar)
        lanzar(alExpirar());
}

std::optional<QString> Api::_idDe(const Respuesta &r)
{
    // Only a 200 counts, and the body is parsed as JSON directly, without decodificar.
    if (r.estado != 200)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(r.cuerpo);
    if (!doc.isObject())
        return std::nullopt;
    // id is preferred over _id.
    for (const char *clave : {"id", "_id"}) {
        const QJsonValue v = doc.object().value(QLatin1String(clave));
        if (!v.isUndefined() && !v.isNull())
            return textoDe(v);
    }
    return std::nullopt;
}

void Api::_fijarSesion(std::optional<QString> token, QString nombre)
{
    // Compares before assigning, so each signal fires only on a real change.
    const bool cambioSesion = token != _token;
    const bool cambioNombre = nombre != _nombre;
    _token = std::move(token);
    _nombre = std::move(nombre);
    if (cambioSesion)
        Q_EMIT sesionChanged();
    if (cambioNombre)
        Q_EMIT nombreChanged();
}

// ---------------------------------------------------------------- session

QCoro::Task<bool> Api::cargarSesion()
{
    const std::optional<QString> token = co_await _almacen->leer(QStringLiteral("token"));
    const std::optional<QString> nombre = co_await _almacen->leer(QStringLiteral("nombre"));
    // A stored token alone makes a session; a missing name becomes empty.
    _fijarSesion(token, nombre.value_or(QString()));
    co_return token.has_value();
}

QCoro::Task<> Api::guardarPref(QString nombre, std::optional<QString> valor)
{
    // Preferences sit beside the session under pref_ keys, so _borrarSesion's vaciar removes them
    // too.
    const QString clave = QStringLiteral("pref_") + nombre;
    if (valor)
        co_await _almacen->escribir(clave, *valor);
    else
        co_await _almacen->quitar(clave);
}

QCoro::Task<std::optional<QString>> Api::leerPref(QString nombre)
{
    co_return co_await _almacen->leer(QStringLiteral("pref_") + nombre);
}

QCoro::Task<> Api::_guardar(QString token, QString nombre)
{
    // The session is set in memory, then in the store. The identity request uses the new token
    // explicitly and has its own time limit.
    _fijarSesion(token, nombre);
    co_await _almacen->escribir(QStringLiteral("token"), token);
    co_await _almacen->escribir(QStringLiteral("nombre"), nombre);
    const std::optional<QString> persona = co_await _almacen->leer(QStringLiteral("persona"));

    std::optional<QString> id;
    try {
        const Cabeceras cab = {{"Authorization", "Bearer " + token.toUtf8()}, {"Accept", "application/json"}};
        const Respuesta r = co_await _pedir("GET", QStringLiteral("/api/user"), {}, cab, {}, true, limiteIdentidadMs);
        id = _idDe(r);
    } catch (...) {
        // Any failure of the identity request counts as an unknown person.
        id.reset();
    }

    // If the person is unknown or differs from the one recorded last time, the sync and ia_permiso
    // preferences are dropped.
    if (!id || id != persona) {
        for (const char *pref : {"sync", "sync_ruta", "ia_permiso"})
            co_await _almacen->quitar(QStringLiteral("pref_") + QLatin1String(pref));
    }
    // The identity is stored only when known, so the next sign-in compares against it.
    if (!id)
        co_await _almacen->quitar(QStringLiteral("persona"));
    else
        co_await _almacen->escribir(QStringLiteral("persona"), *id);
}

QCoro::Task<std::optional<QString>> Api::empresaActiva()
{
    try {
        const Respuesta r = co_await _pedir("GET", QStringLiteral("/api/user"), {}, _auth());
        const QJsonValue v = _json(r);
        const std::optional<QString> id = _idDe(r);
        // persona is updated only when the reply answered the token still in use, so a late reply
        // from an older session does not record the wrong person.
        if (id && _token && r.autorizacion == "Bearer " + _token->toUtf8())
            co_await _almacen->escribir(QStringLiteral("persona"), *id);
        if (!v.isObject())
            co_return std::nullopt;
        const QJsonValue empresa = v.toObject().value(QLatin1String("empresa"));
        // A missing, null or non-object company means no company.
        if (empresa.isUndefined() || empresa.isNull() || !empresa.isObject())
            co_return std::nullopt;
        const QJsonValue nombre = empresa.toObject().value(QLatin1String("nombre"));
        // A company without a name gets a default label, and a name that is not text counts as no
        // company.
        if (nombre.isUndefined() || nombre.isNull())
            co_return QStringLiteral("Mi empresa");
        if (!nombre.isString())
            co_return std::nullopt;
        co_return nombre.toString();
    } catch (...) {
        // Every failure, expiry included, reads as no company.
        co_return std::nullopt;
    }
}

QCoro::Task<> Api::logout()
{
    // The service is told only when a token exists; a failure there does not stop the local
    // sign-out.
    if (_token) {
        try {
            co_await _pedir("POST", QStringLiteral("/api/auth/logout"), {}, _auth());
        } catch (...) {
        }
    }
    try {
        // _borrarSesion clears memory before touching the store, so a failing store still leaves
        // the session cleared in memory.
        co_await _borrarSesion();
    } catch (...) {
    }
}

QCoro::Task<> Api::_borrarSesion()
{
    _fijarSesion(std::nullopt, QString());
    // vaciar removes everything, preferences and persona included.
    co_await _almacen->vaciar();
}

// ---------------------------------------------------------------- sign-in

namespace {
struct Sesion {
    QString token;
    std::optional<QString> nombre;
};

Sesion sesionDe(const QJsonValue &v)
{
    if (!v.isObject())
        throw FalloRespuesta(QStringLiteral("respuesta de inicio de sesión sin objeto"));
    const QJsonObject o = v.toObject();
    const QJsonValue token = o.value(QLatin1String("token"));
    // Objects and arrays are rejected; any other value becomes text and must then pass
    // esTokenPortador.
    if (token.isUndefined() || token.isNull() || token.isObject() || token.isArray())
        throw FalloRespuesta(QStringLiteral("respuesta de inicio de sesión sin token"));
    Sesion s{textoDe(token), std::nullopt};
    if (!esTokenPortador(s.token))
        throw FalloRespuesta(QStringLiteral("respuesta de inicio de sesión con un token no válido"));
    const QJsonValue user = o.value(QLatin1String("user"));
    if (user.isObject()) {
        const QJsonValue nombre = user.toObject().value(QLatin1String("name"));
        if (!nombre.isUndefined() && !nombre.isNull())
            s.nombre = textoDe(nombre);
    }
    return s;
}

const Cabeceras kCabecerasIngreso = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
}

QCoro::Task<> Api::login(QString usuario, QString clave)
{
    const QByteArray cuerpo = objetoOrdenado({{QStringLiteral("username"), usuario}, {QStringLiteral("password"), clave}});
    const Respuesta r = co_await _pedir("POST", QStringLiteral("/api/auth/login"), {}, kCabecerasIngreso,
                                        cuerpo);
    const Sesion s = sesionDe(_json(r));
    // Without a name in the reply, the typed username becomes the shown name.
    co_await _guardar(s.token, s.nombre.value_or(usuario));
}

QString Api::_dispositivo()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Windows");
#else
    return QStringLiteral("Linux");
#endif
}

// Probes a free port on the loopback interface and returns the return address.
static QString retornoIngreso()
{
    QTcpServer sonda;
    // Port 0 lets the system pick a free port, which is read back and released for the browser's
    // return.
    if (!sonda.listen(QHostAddress::LocalHost, 0))
        throw FalloConexion(QStringLiteral("no hay un puerto libre: ") + sonda.errorString());
    const quint16 puerto = sonda.serverPort();
    sonda.close();
    return QStringLiteral("http://127.0.0.1:%1/callback").arg(puerto);
}

QCoro::Task<> Api::loginNavegador()
{
    // A fresh verifier and state on each attempt. Only the challenge derived from the verifier
    // goes to the browser; the verifier itself goes later, with the code.
    const QString verifier = nuevoAleatorio();
    const QString state = nuevoAleatorio(16);
    const QString redirect = retornoIngreso();

    const Parametros parametros = {{QStringLiteral("redirect_uri"), redirect},
                                   {QStringLiteral("state"), state},
                                   {QStringLiteral("code_challenge"), challengeDe(verifier)},
                                   {QStringLiteral("dispositivo"), _dispositivo()}};
    const QUrl abrir(_base + QStringLiteral("/app/conectar?") + QString::fromLatin1(consultaCodificada(parametros)),
                     QUrl::StrictMode);

    // Created once and reused, with this as its parent.
    if (!_ingreso)
        _ingreso = new IngresoNavegador(this);
    const QString vuelta = co_await _ingreso->autenticar(abrir, QUrl(redirect), limiteNavegadorS);

    // The query is read fully encoded and each item is decoded once, so encoded characters in code
    // or state come through intact.
    const QUrlQuery consulta(QUrl(vuelta).query(QUrl::FullyEncoded));
    const bool hayCodigo = consulta.hasQueryItem(QStringLiteral("code"));
    const QString code = consulta.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    const bool hayState = consulta.hasQueryItem(QStringLiteral("state"));
    const QString stateVuelto = consulta.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // Both items must be present and the state must match exactly, so a return that this attempt
    // did not start is rejected.
    if (!hayCodigo || !hayState || stateVuelto != state)
        throw ApiError(QStringLiteral("Respuesta no válida del navegador. Intente de nuevo."));

    const QByteArray cuerpo = objetoOrdenado({{QStringLiteral("code"), code}, {QStringLiteral("code_verifier"), verifier}});
    const Respuesta r = co_await _pedir("POST", QStringLiteral("/api/app/token"), {}, kCabecerasIngreso,
                                        cuerpo);
    const Sesion s = sesionDe(_json(r));
    // Without a name from the service, the stored name is empty.
    co_await _guardar(s.token, s.nombre.value_or(QString()));
}
