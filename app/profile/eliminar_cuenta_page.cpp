/*
 * Holds the state of the account-deletion screen. The profile supplies the days, the email and the
 * companies where the person is the only member, and the person types a six-digit code. Requesting
 * a code and deleting both go through _hacer, which marks the screen busy, clears the error and
 * stores intentar's outcome. A successful deletion shows an acknowledgement and then ends the
 * session.
 */
#include "profile/eliminar_cuenta_page.h"
#include "files/rutinas.h"
#include "platform/interaccion.h"
#include "platform/tarea.h"
#include "service/api.h"
#include "service/json_util.h"
#include "shell/inicio_page.h"

#include <QJsonArray>
#include <QPointer>

EliminarCuentaPageState::EliminarCuentaPageState(QObject *parent) : QObject(parent) {}

void EliminarCuentaPageState::setPerfil(const QVariantMap &perfil)
{
    setPerfil(QJsonObject::fromVariantMap(perfil));
}

void EliminarCuentaPageState::setPerfil(const QJsonObject &perfil)
{
    _perfil = perfil;
    Q_EMIT cambio();
}

// Keeps ASCII digits only and stops at six: "12a 34-5678" gives "123456".
QString EliminarCuentaPageState::soloDigitos(const QString &texto)
{
    QString r;
    for (const QChar c : texto) {
        if (r.size() == 6)
            break;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            r.append(c);
    }
    return r;
}

void EliminarCuentaPageState::setCodigo(const QString &texto)
{
    // Always announced: the field puts back the filtered text even when it did not change.
    _codigo = soloDigitos(texto);
    Q_EMIT cambio();
}

// Empty when the profile has no "dias"; otherwise textoDe gives its text form, whatever its type.
QString EliminarCuentaPageState::dias() const
{
    const QJsonValue v = _perfil.value(QLatin1String("dias"));
    return v.isUndefined() ? QString() : textoDe(v);
}

QString EliminarCuentaPageState::cuenta() const
{
    const QJsonValue v = _perfil.value(QLatin1String("correo"));
    return QStringLiteral("Cuenta: ") + (v.isUndefined() ? QString() : textoDe(v));
}

QString EliminarCuentaPageState::plazo() const
{
    return QStringLiteral("Después de ") + dias() + QStringLiteral(" días se borran para siempre:");
}

QStringList EliminarCuentaPageState::vinetas() const
{
    QStringList l{QStringLiteral("Sus archivos y carpetas personales, y lo que haya compartido."),
                  QStringLiteral("Sus enlaces públicos, conversaciones con el asistente y llaves de acceso.")};
    // Adds one line per company in "solas"; a missing key reads as an empty array and adds none.
    for (const QJsonValue &empresa : _perfil.value(QLatin1String("solas")).toArray()) {
        l.append(QStringLiteral("La empresa ") + textoDe(empresa)
                 + QStringLiteral(" con todos sus archivos, porque usted es la única persona en ella."));
    }
    for (QString &linea : l)
        linea.prepend(QStringLiteral("•  "));
    return l;
}

bool EliminarCuentaPageState::puedeEliminar() const
{
    // Requires exactly six digits and no request in flight.
    return !_ocupado && _codigo.trimmed().size() == 6;
}

QString EliminarCuentaPageState::botonCodigo() const
{
    return _codigoEnviado ? QStringLiteral("Enviar otro código") : QStringLiteral("Enviarme un código para confirmar");
}

void EliminarCuentaPageState::pedirCodigo()
{
    // Ignored while busy, so two requests never overlap.
    if (!_ocupado)
        lanzar(_pedirCodigo());
}

void EliminarCuentaPageState::eliminar()
{
    if (puedeEliminar())
        lanzar(_eliminar());
}

QCoro::Task<> EliminarCuentaPageState::_hacer(std::function<QCoro::Task<>()> accion)
{
    QPointer<EliminarCuentaPageState> vivo(this);
    // The busy state and the cleared error are announced before the await, so the UI reflects them
    // during the request.
    _ocupado = true;
    _error.reset();
    Q_EMIT cambio();
    // This outcome becomes _error once the action ends, but only if the object still exists.
    const std::optional<QString> fallo = co_await intentar(this, std::move(accion), sinConexion());
    if (!vivo)
        co_return;
    _error = fallo;
    _ocupado = false;
    Q_EMIT cambio();
}

QCoro::Task<> EliminarCuentaPageState::_pedirCodigo()
{
    QPointer<EliminarCuentaPageState> vivo(this);
    // Captures vivo rather than this, because the lambda runs after awaits. _codigoEnviado changes
    // only after the request returns, and the cambio that _hacer emits afterwards announces it.
    co_await _hacer([vivo]() -> QCoro::Task<> {
        co_await Api::i().codigoEliminar();
        if (vivo)
            vivo->_codigoEnviado = true;
    });
}

QCoro::Task<> EliminarCuentaPageState::_eliminar()
{
    QPointer<EliminarCuentaPageState> vivo(this);
    // Copied before any await, so later edits to the field or destruction of the object do not
    // affect the request.
    const QString codigo = _codigo.trimmed();
    const QString dias = this->dias();
    co_await _hacer([vivo, codigo, dias]() -> QCoro::Task<> {
        co_await Api::i().eliminarCuenta(codigo);
        if (!vivo)
            co_return;
        // Waits for the person to acknowledge before the session ends; the session is closed only
        // if the object still exists.
        co_await interaccion().informar(
            QStringLiteral("Su cuenta quedó programada para eliminarse"),
            QStringLiteral("Tiene ") + dias + QStringLiteral(" días para arrepentirse: entre de nuevo y, en Perfil, cancele la eliminación."),
            QStringLiteral("Entendido"));
        if (vivo)
            co_await cerrarSesion();
    });
}
