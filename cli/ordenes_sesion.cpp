// ingresar, quien, salir.

#include "interrupcion.h"
#include "ordenes.h"
#include "visible.h"
#include "platform/ingreso_navegador.h"
#include "service/api.h"

#include <QProcess>
#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
// One line of standard input, read a byte at a time so that nothing after it
// is taken. A signal ends the wait: the event loop that would notice it is
// not running while this reads.
QString leerLinea()
{
    QByteArray linea;
    while (!Interrupcion::senal()) {
        pollfd espera{STDIN_FILENO, POLLIN, 0};
        // Polls in 100 ms slices so that the loop checks Interrupcion::senal() at least that
        // often; an interrupted poll counts as a timeout, while any other poll error ends the
        // read.
        const int listos = ::poll(&espera, 1, 100);
        if (listos < 0 && errno != EINTR)
            break;
        if (listos <= 0)
            continue;
        char c;
        const ssize_t leidos = ::read(STDIN_FILENO, &c, 1);
        if (leidos < 0 && errno == EINTR)
            continue;
        // End of input, a read error or a newline ends the line, and the newline is not kept.
        // Bytes are decoded as UTF-8 only at the end, so a multibyte character read a byte at a
        // time stays whole.
        if (leidos <= 0 || c == '\n')
            break;
        linea += c;
    }
    return QString::fromUtf8(linea);
}

QString leerClave()
{
    // Without a terminal, as with a pipe, the line is read with no prompt and no change to echo.
    if (!::isatty(STDIN_FILENO))
        return leerLinea();
    errores() << "Contraseña: ";
    errores().flush();
    termios antes{};
    ::tcgetattr(STDIN_FILENO, &antes);
    termios sinEco = antes;
    sinEco.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &sinEco);
    const QString linea = leerLinea();
    ::tcsetattr(STDIN_FILENO, TCSANOW, &antes);
    // Ends the prompt's line, since the Enter the user typed was not echoed.
    errores() << "\n";
    return linea;
}

QCoro::Task<int> ingresar(QStringList argumentos)
{
    if (tomarBandera(argumentos, QStringLiteral("--navegador"))) {
        auto *ingreso = new IngresoNavegador(&Api::i());
        ingreso->abridor = [](const QUrl &u) {
            // The address is printed before xdg-open is tried, so it can still be opened by hand
            // when no browser starts; the callback reports success either way.
            errores() << "Abra esta dirección en su navegador para entrar:\n" << u.toString(QUrl::FullyEncoded) << "\n";
            errores().flush();
            QProcess::startDetached(QStringLiteral("xdg-open"), {u.toString(QUrl::FullyEncoded)});
            return true;
        };
        Api::i().setIngresoNavegador(ingreso);
        co_await Api::i().loginNavegador();
    } else {
        if (argumentos.size() != 1) {
            errores() << "Uso: vexo-cli ingresar USUARIO | ingresar --navegador\n";
            co_return 2;
        }
        const QString usuario = argumentos.first().trimmed();
        const QString clave = leerClave();
        // A signal during the password prompt ends the command with status 1 before any login is
        // tried.
        if (Interrupcion::senal())
            co_return 1;
        if (usuario.isEmpty() || clave.isEmpty()) {
            errores() << "Escriba su correo o documento y su contraseña.\n";
            co_return 1;
        }
        co_await Api::i().login(usuario, clave);
    }
    salida() << "Sesión iniciada como " << (Api::i().nombre().isEmpty() ? QStringLiteral("(sin nombre)") : visible(Api::i().nombre()))
             << ".\n";
    co_return 0;
}

QCoro::Task<int> quien(QStringList)
{
    const bool haySesion = co_await Api::i().cargarSesion();
    if (!haySesion) {
        errores() << "No hay una sesión iniciada.\n";
        co_return 1;
    }
    salida() << visible(Api::i().nombre()) << "\n";
    co_return 0;
}

QCoro::Task<int> salir(QStringList)
{
    // Loads any saved session before logging out; the command reports success whether or not one
    // was found.
    co_await Api::i().cargarSesion();
    co_await Api::i().logout();
    salida() << "Sesión cerrada.\n";
    co_return 0;
}

RegistroOrden r1(QStringLiteral("ingresar"), ingresar, QStringLiteral("ingresar USUARIO | ingresar --navegador"));
RegistroOrden r2(QStringLiteral("quien"), quien, QStringLiteral("quien"));
RegistroOrden r3(QStringLiteral("salir"), salir, QStringLiteral("salir"));
}
