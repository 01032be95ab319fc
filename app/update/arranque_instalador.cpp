// Linux and macOS: the downloaded file is made executable by its owner and
// started detached, in its own folder.
#include "update/arranque_instalador.h"

#if !defined(Q_OS_WIN)

#include "service/fallos.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

void arrancarInstalador(const QString &programa, const QStringList &argumentos)
{
    QFile archivo(programa);
    if (!archivo.setPermissions(archivo.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser))
        throw FalloArchivo(QStringLiteral("No se pudo marcar el instalador como ejecutable: ") + archivo.errorString());
    if (!QProcess::startDetached(programa, argumentos, QFileInfo(programa).absolutePath()))
        throw FalloArchivo(QStringLiteral("No se pudo iniciar el instalador."));
}

#endif
