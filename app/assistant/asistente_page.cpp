/*
 * Backs the assistant screen. It loads the areas and the AI-configured flag, keeps the typed
 * question, and runs each send through consent, the question call and the appending of bubbles to
 * ModeloMensajes. _ocupado blocks new sends, new conversations and history while a send runs.
 * _conversacionId follows the id the service returns, and each change to it updates which bubbles
 * can be reported. Failures of any operation become an error bubble through _falla, and _bajar
 * asks the view to scroll after each addition.
 */
#include "assistant/asistente_page.h"
#include "files/abridor.h"
#include "files/rutinas.h"
#include "platform/interaccion.h"
#include "platform/tarea.h"
#include "service/api.h"

#include <QPointer>
#include <QUrl>
#include <QVariantMap>

namespace {
// An ApiError shows its own message; any other exception becomes the generic no-connection text.
QString mensajeFalla(std::exception_ptr fallo)
{
    try {
        std::rethrow_exception(fallo);
    } catch (const ApiError &e) {
        return e.mensaje;
    } catch (...) {
        return QStringLiteral("Sin conexión con vexo. Revise su internet.");
    }
}

QJsonObject mensaje(const QString &rol, const QString &texto)
{
    return QJsonObject{{QStringLiteral("rol"), rol}, {QStringLiteral("texto"), texto}};
}
}

AsistentePageState::AsistentePageState(QObject *parent) : QObject(parent)
{
    // Inserted rows and a model reset both change vacio, so they are forwarded as cambio.
    connect(&_modelo, &QAbstractItemModel::rowsInserted, this, &AsistentePageState::cambio);
    connect(&_modelo, &QAbstractItemModel::modelReset, this, &AsistentePageState::cambio);
}

void AsistentePageState::iniciar()
{
    if (_regreso.iniciar())
        lanzar(_cargarAreas());
}

void AsistentePageState::setActiva(bool activa)
{
    if (activa == _regreso.activa)
        return;
    const bool vuelta = _regreso.fijar(activa);
    Q_EMIT activaChanged();
    // Brought to the front again: the areas and the assistant's flag are fresh
    // each time. The first activation is the creation, which loads by itself.
    if (vuelta)
        lanzar(_cargarAreas());
}

void AsistentePageState::setPregunta(const QString &texto)
{
    if (texto == _pregunta)
        return;
    _pregunta = texto;
    Q_EMIT preguntaChanged();
    Q_EMIT cambio();
}

QVariantList AsistentePageState::areasQml() const
{
    QVariantList l;
    // With no areas the picker gets an empty list, not even the all-areas entry. Otherwise that
    // entry comes first with an empty id, which elegirArea maps back to no limit.
    if (_listaAreas.isEmpty())
        return l;
    l.append(QVariantMap{{QStringLiteral("id"), QString()}, {QStringLiteral("nombre"), QStringLiteral("Todas las áreas")}});
    for (const Area &a : _listaAreas)
        l.append(QVariantMap{{QStringLiteral("id"), a.id}, {QStringLiteral("nombre"), a.nombre}});
    return l;
}

void AsistentePageState::_setOcupado(bool ocupado)
{
    _ocupado = ocupado;
    Q_EMIT cambio();
}

void AsistentePageState::_setConversacion(std::optional<QString> id)
{
    _conversacionId = std::move(id);
    _modelo.setHayConversacion(_conversacionId.has_value());
}

// ------------------------------------------------------------------ gestures

void AsistentePageState::enviar() { lanzar(_enviar()); }

void AsistentePageState::elegirArea(const QString &id)
{
    // An empty id means no area limit and is passed to preguntar as nullopt.
    _areaElegida = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    Q_EMIT cambio();
}

void AsistentePageState::sugerir(const QString &prefijo)
{
    setPregunta(prefijo);
    Q_EMIT enfocarPedido();
}

void AsistentePageState::nueva()
{
    if (!_ocupado)
        _nueva();
}

void AsistentePageState::historial()
{
    if (!_ocupado)
        lanzar(_historial());
}

void AsistentePageState::reportar(int fila)
{
    if (fila >= 0 && fila < _modelo.mensajes().size())
        lanzar(_reportar(_modelo.burbuja(fila).crudo));
}

void AsistentePageState::abrirCreado(int fila, int k)
{
    // Both the message row and the file index k are checked, so an out-of-range gesture does
    // nothing.
    if (fila >= 0 && fila < _modelo.mensajes().size() && k >= 0 && k < _modelo.burbuja(fila).creados.size())
        lanzar(_abrir(_modelo.burbuja(fila).creados.at(k).toObject()));
}

void AsistentePageState::abrirFuente(int fila, int k)
{
    if (fila >= 0 && fila < _modelo.mensajes().size() && k >= 0 && k < _modelo.burbuja(fila).fuentes.size())
        lanzar(_abrir(_modelo.burbuja(fila).fuentes.at(k).toObject()));
}

// ------------------------------------------------------------------ operations

QCoro::Task<> AsistentePageState::_cargarAreas()
{
    QPointer vivo(this);
    try {
        const Areas r = co_await Api::i().areas();
        if (!vivo)
            co_return;
        _listaAreas = r.areas;
        // _configurado starts true and is only replaced by the service's ia flag on a successful
        // load.
        _configurado = r.ia;
        Q_EMIT cambio();
    } catch (...) {
        if (vivo)
            _falla(std::current_exception());
    }
}

QString AsistentePageState::valorPermiso(const QStringList &proveedores)
{
    // Example: providers A and B give "A|B", and none gives "-". The saved consent must equal this
    // value, so a changed provider list asks again.
    return proveedores.isEmpty() ? QStringLiteral("-") : proveedores.join(QLatin1Char('|'));
}

QString AsistentePageState::textoPermiso(const QStringList &proveedores)
{
    return QStringLiteral("Para responderle, vexo envía su pregunta, esta conversación y fragmentos de los archivos de "
                          "las áreas activadas a Quiren y a ")
        + (proveedores.isEmpty()
               ? QStringLiteral("los proveedores de inteligencia artificial que Quiren tenga habilitados")
               : QStringLiteral("estos proveedores de inteligencia artificial: ") + proveedores.join(QStringLiteral(", ")))
        + QStringLiteral(".\n\nLas respuestas pueden contener errores. Si no acepta, puede seguir usando el resto de la app.");
}

QCoro::Task<bool> AsistentePageState::_pedirPermiso()
{
    // Consent already granted in this session skips both the provider call and the preference
    // call.
    if (_permitido)
        co_return true;
    QPointer vivo(this);
    // Exceptions from these awaits are not caught here; _enviar handles them.
    const QStringList proveedores = co_await Api::i().proveedoresIa();
    const QString valor = valorPermiso(proveedores);
    const std::optional<QString> guardado = co_await Api::i().leerPref(QStringLiteral("ia_permiso"));
    if (!vivo)
        co_return false;
    // A saved consent that matches the current providers counts without asking.
    if (guardado == valor) {
        _permitido = true;
        co_return true;
    }
    const bool si = co_await interaccion().confirmarConEnlace(
        QStringLiteral("¿Permite usar la inteligencia artificial?"), textoPermiso(proveedores), QStringLiteral("Permitir"),
        QStringLiteral("No permitir"), QStringLiteral("Privacidad"), QUrl(Api::i().urlBase() + QStringLiteral("/privacidad")));
    // A refusal is not saved, so the dialog appears again on the next send.
    if (!si)
        co_return false;
    // The preference is saved even if the page went away in the meantime; only the local flag
    // needs the object.
    co_await Api::i().guardarPref(QStringLiteral("ia_permiso"), valor);
    if (vivo)
        _permitido = true;
    co_return true;
}

QCoro::Task<> AsistentePageState::_enviar()
{
    const QString texto = _pregunta.trimmed();
    // A blank question, a send already running or an unconfigured assistant ends quietly, before
    // the busy flag is set.
    if (texto.isEmpty() || _ocupado || !_configurado)
        co_return;
    QPointer vivo(this);
    _setOcupado(true);

    bool si = false;
    try {
        si = co_await _pedirPermiso();
    } catch (...) {
        if (vivo) {
            _falla(std::current_exception());
            _setOcupado(false);
        }
        co_return;
    }
    if (!vivo)
        co_return;
    // Refusing consent leaves the question in the field, because the field is only cleared after
    // consent.
    if (!si) {
        _setOcupado(false);
        co_return;
    }

    // The field is emptied before the call, so the person can type while waiting for the answer.
    setPregunta(QString());
    _modelo.agregar(mensaje(QStringLiteral("usuario"), texto));
    _bajar();

    try {
        const QJsonObject respuesta = co_await Api::i().preguntar(texto, _areaElegida, _conversacionId);
        if (!vivo)
            co_return;
        const QJsonValue id = respuesta.value(QLatin1String("conversacion_id"));
        // A missing or null id keeps the current conversation; otherwise its text form becomes the
        // new id. This updates the report flags before the answer bubble is built.
        _setConversacion(id.isUndefined() || id.isNull() ? _conversacionId
                                                          : std::optional<QString>(textoMiembro(respuesta, "conversacion_id")));
        // The answer's members are inserted over a rol of asistente, so a rol inside the answer
        // would replace it.
        QJsonObject m{{QStringLiteral("rol"), QStringLiteral("asistente")}};
        for (auto it = respuesta.begin(); it != respuesta.end(); ++it)
            m.insert(it.key(), it.value());
        _modelo.agregar(m);
    } catch (...) {
        if (!vivo)
            co_return;
        _falla(std::current_exception());
        // Offered again, unless the person has started typing something new.
        if (_pregunta.isEmpty())
            setPregunta(texto);
    }
    // Reached both on success and after a caught failure; a destroyed object has already returned
    // earlier.
    _setOcupado(false);
    _bajar();
}

void AsistentePageState::_falla(std::exception_ptr fallo)
{
    // siExpiro runs first, then an error bubble is added with the text from mensajeFalla.
    siExpiro(fallo);
    _modelo.agregar(mensaje(QStringLiteral("error"), mensajeFalla(fallo)));
    _bajar();
}

void AsistentePageState::_bajar()
{
    // The view scrolls after its next frame, and only when the list is on show.
    if (!vacio())
        Q_EMIT bajarPedido();
}

void AsistentePageState::_nueva()
{
    _setConversacion(std::nullopt);
    // reemplazar resets the model, and the reset connection emits cambio.
    _modelo.reemplazar({});
}

QCoro::Task<> AsistentePageState::_abrir(QJsonObject referencia)
{
    QPointer vivo(this);
    try {
        // The reference object supplies id and ambito. When abrirEnNavegador returns false, an
        // ApiError is thrown so the catch below shows it as an error bubble.
        const QUrl direccion =
            co_await Api::i().urlDescarga(textoMiembro(referencia, "id"), textoMiembro(referencia, "ambito"));
        if (!abrirEnNavegador(direccion))
            throw ApiError(QStringLiteral("No se pudo abrir el archivo."));
    } catch (...) {
        if (vivo)
            _falla(std::current_exception());
    }
}
