// listar, subir.

#include "files/archivos_page.h"
#include "files/tipos_archivo.h"
#include "ordenes.h"
#include "visible.h"
#include "progreso.h"
#include "service/api.h"
#include "service/json_util.h"

#include <QFileInfo>

namespace {
// Maps an absent optional to JSON null, so the key stays in the object instead of being dropped.
QJsonValue opcional(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// The item's fields in their order, as one compact JSON object.
QByteArray objetoDe(const VexoItem &it)
{
    // The update time is converted to UTC and written as ISO 8601 with milliseconds, or null when
    // unknown.
    const QJsonValue actualizado = it.actualizado ? QJsonValue(it.actualizado->toUTC().toString(Qt::ISODateWithMs))
                                                  : QJsonValue(QJsonValue::Null);
    return objetoOrdenado({
        {QStringLiteral("id"), it.id},
        {QStringLiteral("nombre"), it.nombre},
        {QStringLiteral("esCarpeta"), it.esCarpeta},
        {QStringLiteral("tamano"), double(it.tamano)},
        {QStringLiteral("preview"), opcional(it.preview)},
        {QStringLiteral("imagen"), opcional(it.imagen)},
        {QStringLiteral("propio"), it.propio},
        {QStringLiteral("vista"), opcional(it.vista)},
        {QStringLiteral("areaId"), opcional(it.areaId)},
        {QStringLiteral("ambito"), it.ambito},
        {QStringLiteral("actualizado"), actualizado},
    });
}

// The scope option: absent for the own files; "compartido" or "nas" otherwise.
bool leerAmbito(QStringList &argumentos, QString *ambito)
{
    const std::optional<QString> a = tomarOpcion(argumentos, QStringLiteral("--ambito"));
    if (!a) {
        // tomarOpcion gives none both when the option is absent and when no value follows it; a
        // --ambito still left in the arguments tells the second case apart.
        if (argumentos.contains(QStringLiteral("--ambito"))) {
            errores() << "Falta el ámbito después de --ambito (compartido o nas).\n";
            return false;
        }
        // No option means the user's own files, passed on as an empty scope.
        ambito->clear();
        return true;
    }
    if (*a != QLatin1String("compartido") && *a != QLatin1String("nas")) {
        errores() << "Ámbito desconocido: " << *a << " (use compartido o nas).\n";
        return false;
    }
    *ambito = *a;
    return true;
}

// Same rule as leerAmbito for --carpeta: when it is absent the optional stays empty and is passed
// on as no folder.
bool leerCarpeta(QStringList &argumentos, std::optional<QString> *carpeta)
{
    *carpeta = tomarOpcion(argumentos, QStringLiteral("--carpeta"));
    if (!*carpeta && argumentos.contains(QStringLiteral("--carpeta"))) {
        errores() << "Falta el id de la carpeta después de --carpeta.\n";
        return false;
    }
    return true;
}

// Loads the saved session; when there is none, it prints how to sign in and yields false, which
// the commands turn into exit status 1.
QCoro::Task<bool> conSesion()
{
    // The awaited value is stored before it is tested: g++ 12 miscompiles a
    // co_await written inside a condition.
    const bool hay = co_await Api::i().cargarSesion();
    if (hay)
        co_return true;
    errores() << "No hay una sesión iniciada. Entre primero con: vexo-cli ingresar USUARIO\n";
    co_return false;
}

QCoro::Task<int> listar(QStringList argumentos)
{
    QString ambito;
    std::optional<QString> carpeta;
    // Options are taken out first, so anything left in argumentos is unexpected; exit status 2
    // marks a usage error, 1 a missing session.
    const bool json = tomarBandera(argumentos, QStringLiteral("--json"));
    if (!leerAmbito(argumentos, &ambito) || !leerCarpeta(argumentos, &carpeta))
        co_return 2;
    if (!argumentos.isEmpty()) {
        errores() << "Argumento de más: " << argumentos.first() << "\n"
                  << "Uso: vexo-cli listar [--ambito compartido|nas] [--carpeta ID] [--json]\n";
        co_return 2;
    }
    const bool sesion = co_await conSesion();
    if (!sesion)
        co_return 1;

    const QList<VexoItem> items = co_await Api::i().listar(carpeta, ambito);
    for (const VexoItem &it : items) {
        // With --json, each item is one compact object per line, and the name is not passed
        // through visible.
        if (json) {
            salida() << QString::fromUtf8(objetoDe(it)) << "\n";
            continue;
        }
        // Plain output is tab-separated: the id, then "Carpeta" or the size from peso, then the
        // date or "—", then the name through visible, so a tab or newline in it shows as \x09 or
        // \x0A.
        QString linea = it.id + QLatin1Char('\t') + (it.esCarpeta ? QStringLiteral("Carpeta") : peso(it.tamano));
        linea += QLatin1Char('\t') + (it.actualizado ? ArchivosPageState::_fecha(*it.actualizado) : QStringLiteral("—"));
        // One line per item, and nothing in a name reaches the terminal as a control.
        salida() << linea << '\t' << visible(it.nombre) << "\n";
    }
    co_return 0;
}

QCoro::Task<int> subir(QStringList argumentos)
{
    QString ambito;
    std::optional<QString> carpeta;
    if (!leerAmbito(argumentos, &ambito) || !leerCarpeta(argumentos, &carpeta))
        co_return 2;
    if (argumentos.isEmpty()) {
        errores() << "Uso: vexo-cli subir [--ambito compartido|nas] [--carpeta ID] RUTA...\n";
        co_return 2;
    }
    const bool sesion = co_await conSesion();
    if (!sesion)
        co_return 1;

    // Paths are uploaded one at a time; a failing one is reported and counted but does not stop
    // the rest, and the command exits 1 when any of them failed.
    int fallos = 0;
    for (const QString &ruta : argumentos) {
        std::exception_ptr fallo;
        QString id;
        try {
            // The progress display lives only for this upload; its destructor wipes the line
            // before the id or the error is printed.
            const ProgresoSubida progreso(QFileInfo(ruta).fileName());
            id = co_await Api::i().subirRuta(carpeta, ruta, QFileInfo(ruta).fileName(), ambito);
        } catch (...) {
            fallo = std::current_exception();
        }
        // Errors go to standard error and ids to standard output, each flushed at once, so a
        // script reading standard output gets one id per successful path as soon as it is known.
        if (fallo) {
            ++fallos;
            errores() << ruta << ": " << ArchivosPageState::razonSubida(fallo) << "\n";
            errores().flush();
            continue;
        }
        salida() << id << "\n";
        salida().flush();
    }
    co_return fallos ? 1 : 0;
}

// Constructing these objects at program start adds each command and its usage text to ordenes(),
// under the name it is typed as.
RegistroOrden r1(QStringLiteral("listar"), listar,
                 QStringLiteral("listar [--ambito compartido|nas] [--carpeta ID] [--json]"));
RegistroOrden r2(QStringLiteral("subir"), subir, QStringLiteral("subir [--ambito compartido|nas] [--carpeta ID] RUTA..."));
}
