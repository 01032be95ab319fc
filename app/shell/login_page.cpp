/*
 * Drives the sign-in screen. Both buttons go through _entrar, which refuses overlapping attempts,
 * turns each kind of failure into the single error text and, on success, replaces the page with
 * the home shell.
 */
#include "shell/login_page.h"
#include "platform/tarea.h"
#include "service/api.h"
#include "shell/navegador.h"

#include <QPointer>

LoginPageState::LoginPageState(QObject *parent) : QObject(parent) {}

void LoginPageState::entrarConClave()
{
    lanzar(_entrarConClave());
}

void LoginPageState::entrarConNavegador()
{
    lanzar(_entrar([]() { return Api::i().loginNavegador(); }));
}

void LoginPageState::alternarClave()
{
    verClave = !verClave;
    Q_EMIT cambio();
}

QCoro::Task<> LoginPageState::_entrarConClave()
{
    // Only the user field is trimmed; the password is kept exactly as typed.
    const QString u = usuario.trimmed();
    const QString c = clave;
    // Empty fields produce an error without contacting the service.
    if (u.isEmpty() || c.isEmpty()) {
        _error = QStringLiteral("Escriba su correo o documento y su contraseña.");
        Q_EMIT cambio();
        co_return;
    }
    co_await _entrar([u, c]() { return Api::i().login(u, c); });
}

QCoro::Task<> LoginPageState::_entrar(std::function<QCoro::Task<>()> accion)
{
    // A second press while busy changes no state at all.
    if (_cargando)
        co_return; // one attempt at a time
    // The page can be destroyed while the call is awaited; vivo then becomes null and nothing is
    // touched afterwards.
    QPointer<LoginPageState> vivo(this);
    _cargando = true;
    _error.reset();
    Q_EMIT cambio();

    std::optional<QString> fallo;
    bool exito = false;
    try {
        co_await accion();
        exito = true;
    } catch (const FalloNavegador &e) {
        // A cancelled browser sign-in leaves fallo empty, so no error is shown.
        if (e.codigo != QLatin1String("CANCELED"))
            fallo = e.mensaje.isEmpty() ? QStringLiteral("No se pudo iniciar sesión.") : e.mensaje;
    } catch (const ApiError &e) {
        fallo = e.mensaje;
    } catch (const FalloArchivo &e) {
        // The session could not be kept on this computer (its store).
        fallo = QStringLiteral("No se pudo guardar la sesión: ") + e.detalle;
    } catch (...) {
        fallo = QStringLiteral("Sin conexión con vexo. Revise su internet.");
    }
    // A destroyed page returns before touching its members or signalling.
    if (!vivo)
        co_return;
    if (exito) {
        Navegador::i().reemplazar(QStringLiteral("InicioPage"));
    } else {
        _error = fallo;
    }
    // Cleared on both paths, so the buttons work again after a failure.
    _cargando = false;
    Q_EMIT cambio();
}
