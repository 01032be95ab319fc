// Assistant operations of the service client: questions with their time limit,
// the stored conversations and the reports about answers.

#include "service/api.h"
#include "service/json_util.h"

#include <QJsonArray>
#include <QNetworkReply>
#include <qcoro/qcoronetworkreply.h>

#include <chrono>

namespace {
QJsonValue textoONulo(const std::optional<QString> &v)
{
    // An absent value is sent as JSON null, so the key is always in the body.
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonObject objetoDe(const QJsonValue &v, const char *que)
{
    // que names the thing read, for the error's text.
    if (!v.isObject())
        throw FalloRespuesta(QStringLiteral("la respuesta de %1 no es un objeto").arg(QLatin1String(que)));
    return v.toObject();
}

// A message's file lists, when present, are lists of objects.
QJsonObject mensajeDe(const QJsonValue &v, const char *que)
{
    const QJsonObject m = objetoDe(v, que);
    for (const char *clave : {"fuentes", "creados"}) {
        const QJsonValue lista = m.value(QLatin1String(clave));
        // A missing or null list is accepted; only present lists are checked.
        if (lista.isUndefined() || lista.isNull())
            continue;
        if (!lista.isArray())
            throw FalloRespuesta(QStringLiteral("\"%1\" no es una lista").arg(QLatin1String(clave)));
        for (const QJsonValue &e : lista.toArray()) {
            if (!e.isObject())
                throw FalloRespuesta(QStringLiteral("un archivo de \"%1\" no es un objeto").arg(QLatin1String(clave)));
        }
    }
    // The object is returned unchanged; the checks only refuse a wrong shape.
    return m;
}
}

QCoro::Task<QJsonObject> Api::preguntar(QString mensaje, std::optional<QString> areaId,
                                        std::optional<QString> conversacionId)
{
    // With no conversation and no area this sends
    // {"mensaje":"...","conversacion_id":null,"area_id":null}.
    const QByteArray cuerpo = objetoOrdenado({{QStringLiteral("mensaje"), mensaje},
                                              {QStringLiteral("conversacion_id"), textoONulo(conversacionId)},
                                              {QStringLiteral("area_id"), textoONulo(areaId)}});
    const Cabeceras cabeceras = _jsonAuth();
    QByteArray autorizacion;
    // The Authorization value is taken by case-insensitive name; with several the last one wins,
    // and with none it stays empty.
    for (const auto &[nombre, valor] : cabeceras) {
        if (nombre.compare("authorization", Qt::CaseInsensitive) == 0)
            autorizacion = valor;
    }
    // Posted directly rather than through _pedir so the wait below can be bounded.
    QNetworkReply *reply = _red.post(_pedido(QStringLiteral("/api/ia/chat"), {}, cabeceras), cuerpo);

    // False when limitePreguntaMs passes before the reply finishes.
    const bool aTiempo = co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(limitePreguntaMs));
    if (!aTiempo) {
        // The question keeps running at the service; whatever it answers later,
        // a 401 included, is thrown away without being read.
        if (reply->isFinished())
            reply->deleteLater();
        else
            connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        // Status 0 and expirada false, so the timeout never reads as an expired session.
        throw ApiError(QStringLiteral("La respuesta tardó demasiado. Intente de nuevo."), 0, false);
    }
    // Reached only when the reply finished in time.
    co_return mensajeDe(_json(co_await _recibir(reply, autorizacion)), "la pregunta");
}

QCoro::Task<QList<QJsonObject>> Api::conversaciones()
{
    const QJsonValue v = _json(co_await _pedir("GET", QStringLiteral("/api/ia/conversaciones"), {}, _auth()));
    // Anything but an array, null included, throws.
    if (!v.isArray())
        throw FalloRespuesta(QStringLiteral("se esperaba una lista de conversaciones"));
    QList<QJsonObject> lista;
    for (const QJsonValue &e : v.toArray())
        lista.append(objetoDe(e, "una conversación"));
    co_return lista;
}

QCoro::Task<QJsonObject> Api::conversacion(QString id)
{
    // Percent-encoded as in the area paths, so the id stays one path segment.
    const QString ruta = QStringLiteral("/api/ia/conversaciones/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
    QJsonObject conv = objetoDe(_json(co_await _pedir("GET", ruta, {}, _auth())), "la conversación");
    const QJsonValue mensajes = conv.value(QLatin1String("mensajes"));
    // Missing or null messages are accepted; present ones must each pass mensajeDe.
    if (!mensajes.isUndefined() && !mensajes.isNull()) {
        if (!mensajes.isArray())
            throw FalloRespuesta(QStringLiteral("\"mensajes\" no es una lista"));
        for (const QJsonValue &m : mensajes.toArray())
            mensajeDe(m, "un mensaje");
    }
    co_return conv;
}

QCoro::Task<> Api::reportarRespuesta(QString conversacionId, QString texto, QString motivo)
{
    // Members go out in this order, all three always present.
    const QByteArray cuerpo = objetoOrdenado({{QStringLiteral("conversacion_id"), conversacionId},
                                              {QStringLiteral("texto"), texto},
                                              {QStringLiteral("motivo"), motivo}});
    _json(co_await _pedir("POST", QStringLiteral("/api/ia/reportar"), {}, _jsonAuth(), cuerpo));
}
