// Implements, on Windows, the updater's installer-start seam: the interface
// that starts the downloaded installer with its four arguments
// ("/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/actualizar=N") and lets
// it outlive the program, failing clearly when it cannot start. The Qt-free
// platform/win/instalador.h starts it detached (no console, no inherited
// handles, out of the program's job), each argument arriving unchanged.

#include "update/arranque_instalador.h"

#include "instalador.h"
#include "service/fallos.h"

#include <QDir>

#include <string>
#include <vector>

void arrancarInstalador(const QString &instalador, const QStringList &argumentos)
{
    std::vector<std::wstring> args;
    for (const QString &a : argumentos)
        args.push_back(a.toStdWString());
    std::wstring error;
    if (!vexo::win::iniciarDesacoplado(QDir::toNativeSeparators(instalador).toStdWString(), args, &error))
        throw FalloArchivo(QStringLiteral("no se pudo iniciar el instalador: ") + QString::fromStdWString(error));
}
