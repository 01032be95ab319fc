// The assistant's stored conversations and the reports about its answers.
#include "assistant/asistente_page.h"
#include "platform/interaccion.h"
#include "service/api.h"

#include <QJsonArray>
#include <QPointer>

// Each await is followed by a check on vivo, because the page may be destroyed while the list, the
// choice or the conversation is pending.
QCoro::Task<> AsistentePageState::_historial()
{
    QPointer vivo(this);
    QList<QJsonObject> resumenes;
    try {
        resumenes = co_await Api::i().conversaciones();
    } catch (...) {
        // A failure is passed to _falla only while the page still exists; otherwise it is dropped.
        if (vivo)
            _falla(std::current_exception());
        co_return;
    }
    if (!vivo)
        co_return;

    QList<OpcionEleccion> filas;
    for (const QJsonObject &r : resumenes)
        filas.append({textoMiembro(r, "id"), textoMiembro(r, "titulo"), QStringLiteral("chat_bubble_outline")});
    const std::optional<QString> id = co_await interaccion().elegir(
        filas.isEmpty() ? QStringLiteral("Aún no hay conversaciones.") : QStringLiteral("Conversaciones"), QString(),
        filas, true);
    // A cancelled choice leaves the current conversation untouched.
    if (!id || !vivo)
        co_return;

    QJsonObject conversacion;
    try {
        conversacion = co_await Api::i().conversacion(*id);
    } catch (...) {
        if (vivo)
            _falla(std::current_exception());
        co_return;
    }
    if (!vivo)
        co_return;
    QList<QJsonObject> mensajes;
    // Each entry of "mensajes" becomes an object; a value that is not an object becomes an empty
    // one, and a missing array gives no messages.
    for (const QJsonValue &m : conversacion.value(QLatin1String("mensajes")).toArray())
        mensajes.append(m.toObject());
    // The conversation id is set before the model is replaced, and _bajar runs only once the new
    // messages are in place.
    _setConversacion(*id);
    _modelo.reemplazar(mensajes);
    _bajar();
}

QCoro::Task<> AsistentePageState::_reportar(QString texto)
{
    QPointer vivo(this);
    const QList<OpcionEleccion> motivos{
        {QStringLiteral("ofensiva"), QStringLiteral("Es ofensiva o dañina")},
        {QStringLiteral("falsa"), QStringLiteral("Es falsa o engañosa")},
        {QStringLiteral("privada"), QStringLiteral("Muestra datos que no debería")},
        {QStringLiteral("otro"), QStringLiteral("Otro motivo")},
    };
    const std::optional<QString> motivo = co_await interaccion().elegir(
        QStringLiteral("Reportar respuesta"), QStringLiteral("Quien administra vexo verá esta respuesta."), motivos, true);
    // Without a current conversation nothing is sent, even after a reason was chosen.
    if (!motivo || !vivo || !_conversacionId)
        co_return;

    QString aviso = QStringLiteral("Gracias. Revisaremos la respuesta.");
    bool error = false;
    try {
        co_await Api::i().reportarRespuesta(*_conversacionId, texto, *motivo);
    } catch (const ApiError &e) {
        aviso = e.mensaje;
        error = true;
    } catch (...) {
        aviso = QStringLiteral("Sin conexión con vexo. Revise su internet.");
        error = true;
    }
    // A failed report never runs the session check.
    if (vivo)
        interaccion().aviso(aviso, error);
}
