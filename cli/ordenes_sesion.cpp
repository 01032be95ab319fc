// ingresar, quien, salir.

#include "ordenes.h"
#include "visible.h"
#include "platform/ingreso_navegador.h"
#include "service/api.h"

#include <QProcess>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {
QString leerClave()
{
    std::string linea;
    if (!::isatty(STDIN_FILENO)) {
        std::getline(std::cin, linea);
        return QString::fromStdString(linea);
    }
    errores() << "Contraseña: ";
    errores().flush();
    termios antes{};
    ::tcgetattr(STDIN_FILENO, &antes);
    termios sinEco = antes;
    sinEco.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &sinEco);
    std::getline(std::cin, linea);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &antes);
    errores() << "\n";
    return QString::fromStdString(linea);
}

QCoro::Task<int> ingresar(QStringList argumentos)
{
    if (tomarBandera(argumentos, QStringLiteral("--navegador"))) {
        auto *ingreso = new IngresoNavegador(&Api::i());
        ingreso->abridor = [](const QUrl &u) {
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
    co_await Api::i().cargarSesion();
    co_await Api::i().logout();
    salida() << "Sesión cerrada.\n";
    co_return 0;
}

RegistroOrden r1(QStringLiteral("ingresar"), ingresar, QStringLiteral("ingresar USUARIO | ingresar --navegador"));
RegistroOrden r2(QStringLiteral("quien"), quien, QStringLiteral("quien"));
RegistroOrden r3(QStringLiteral("salir"), salir, QStringLiteral("salir"));
}
