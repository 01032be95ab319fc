// vexo-cli [--url-base URL] ORDEN [ARGUMENTOS]

#include "ordenes.h"
#include "platform/tarea.h"
#include "service/api.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

// A function-local static, so the registry is built on first use whatever the order of static
// initialization. std::map keeps the names sorted, so uso lists the commands alphabetically.
std::map<QString, Orden> &ordenes()
{
    static std::map<QString, Orden> todas;
    return todas;
}

QTextStream &salida()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &errores()
{
    static QTextStream s(stderr);
    return s;
}

std::optional<QString> tomarOpcion(QStringList &argumentos, const QString &opcion)
{
    const qsizetype k = argumentos.indexOf(opcion);
    if (k < 0 || k + 1 >= argumentos.size())
        return std::nullopt;
    const QString valor = argumentos.at(k + 1);
    argumentos.remove(k, 2);
    return valor;
}

bool tomarBandera(QStringList &argumentos, const QString &opcion)
{
    // Removes every occurrence and reports whether there was at least one.
    return argumentos.removeAll(opcion) > 0;
}

// Maps a failure to the message the user sees. Any exception type not listed, including other
// std::exception types, is reported as a lost connection.
QString mensajeDe(std::exception_ptr fallo)
{
    try {
        std::rethrow_exception(fallo);
    } catch (const ApiError &e) {
        return e.mensaje;
    } catch (const FalloNavegador &e) {
        return e.codigo == QLatin1String("CANCELED") ? QStringLiteral("Inicio de sesión cancelado.") : e.mensaje;
    } catch (const FalloArchivo &e) {
        return QStringLiteral("Error de archivo: ") + e.detalle;
    } catch (const FalloRespuesta &) {
        return QStringLiteral("Respuesta no válida del servicio.");
    } catch (const FalloClave &) {
        return QStringLiteral("El llavero del sistema no entrega la clave de la sesión guardada. Desbloquéelo e intente de nuevo.");
    } catch (...) {
        return QStringLiteral("Sin conexión con vexo. Revise su internet.");
    }
}

static void uso(QTextStream &flujo)
{
    flujo << "Uso: vexo-cli [--url-base URL] ORDEN [ARGUMENTOS]\n"
             "     vexo-cli ORDEN --help | --help | --version\n"
             "Órdenes:\n";
    for (const auto &[nombre, orden] : ordenes())
        flujo << "  " << orden.uso << "\n";
    flujo << "Opciones:\n"
             "  --url-base URL  usa otro servicio para esta orden (https, o http local)\n"
             "  -h, --help      muestra este uso\n"
             "  --version       muestra la versión\n"
             "Más detalles en «man vexo-cli».\n";
    flujo.flush();
}

static bool pideAyuda(const QString &argumento)
{
    return argumento == QLatin1String("--help") || argumento == QLatin1String("-h");
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("vexo"));
    // mid(1) drops the program's own name.
    QStringList argumentos = app.arguments().mid(1);

    // --help, -h and --version are recognised here only as the first argument.
    if (!argumentos.isEmpty() && pideAyuda(argumentos.first())) {
        uso(salida());
        return 0;
    }
    if (!argumentos.isEmpty() && argumentos.first() == QLatin1String("--version")) {
        salida() << "vexo-cli " << VEXO_VERSION_TEXT << "\n";
        salida().flush();
        return 0;
    }

    // --url-base is taken out before the command is looked up, so it can stand before or after the
    // command's name.
    const std::optional<QString> base = tomarOpcion(argumentos, QStringLiteral("--url-base"));
    if (base) {
        try {
            Api::comprobarBase(*base);
        } catch (const std::exception &) {
            errores() << "La dirección del servicio debe usar https (o ser local).\n";
            return 2;
        }
        // An unusable base ends with code 2 before any command runs.
        Api::instalar(new Api(*base, almacenDelUsuario()));
    }
    if (argumentos.isEmpty()) {
        uso(errores());
        return 2;
    }
    if (!ordenes().count(argumentos.first())) {
        errores() << "Orden desconocida: " << argumentos.first() << "\n";
        uso(errores());
        return 2;
    }
    // takeFirst removes the command's name, so the command receives only its own arguments.
    const Orden orden = ordenes().at(argumentos.takeFirst());
    // "vexo-cli ORDEN --help": the usage of that command.
    if (argumentos.size() == 1 && pideAyuda(argumentos.first())) {
        salida() << "Uso: vexo-cli " << orden.uso << "\n";
        salida().flush();
        return 0;
    }
    // The command starts inside the event loop, so that its exit() is never lost
    // even when it finishes without waiting for anything.
    QTimer::singleShot(0, &app, [orden, argumentos] {
        lanzar([](FuncionOrden f, QStringList a) -> QCoro::Task<> {
            int codigo = 1;
            try {
                codigo = co_await f(a);
            } catch (...) {
                errores() << mensajeDe(std::current_exception()) << "\n";
                codigo = 1;
            }
            salida().flush();
            errores().flush();
            // The streams are flushed first so that nothing buffered is lost when the event loop
            // ends with the command's code.
            QCoreApplication::exit(codigo);
        }(orden.funcion, argumentos));
    });
    return app.exec();
}
