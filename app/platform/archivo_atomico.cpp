/*
 * Writes, creates and renames files with POSIX calls on the local file system. A failed atomic
 * write surfaces as a FalloArchivo carrying the system's error text, while the folder and rename
 * helpers report failure by returning false.
 */
#include "platform/archivo_atomico.h"
#include "service/fallos.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString errorDe(const char *que, const QString &ruta)
{
    return QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(que), ruta, QString::fromLocal8Bit(std::strerror(errno)));
}
}

void escribirAtomico(const QString &ruta, const QByteArray &contenido, int modo)
{
    const QByteArray destino = QFile::encodeName(ruta);
    // The temporary sits in the same folder, so the final rename stays within one file system. The
    // process id keeps two processes writing the same file from sharing one temporary.
    const QByteArray temporal = destino + ".tmp-" + QByteArray::number(::getpid());
    int fd = ::open(temporal.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, modo);
    if (fd < 0)
        throw FalloArchivo(errorDe("no se pudo crear", ruta));
    ::fchmod(fd, modo);
    const char *p = contenido.constData();
    qsizetype falta = contenido.size();
    while (falta > 0) {
        ssize_t n = ::write(fd, p, size_t(falta));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is treated as a failure, so the loop cannot spin forever.
        if (n <= 0) {
            ::close(fd);
            ::unlink(temporal.constData());
            throw FalloArchivo(errorDe("no se pudo escribir", ruta));
        }
        p += n;
        falta -= n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temporal.constData());
        throw FalloArchivo(errorDe("no se pudo guardar", ruta));
    }
    if (::rename(temporal.constData(), destino.constData()) != 0) {
        ::unlink(temporal.constData());
        throw FalloArchivo(errorDe("no se pudo reemplazar", ruta));
    }
    const QByteArray carpeta = QFile::encodeName(QFileInfo(ruta).absolutePath());
    // Syncing the folder makes the rename itself durable. A failure here is ignored because the
    // new content is already in place.
    int dfd = ::open(carpeta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

bool crearCarpetaPrivada(const QString &ruta)
{
    if (!QDir().mkpath(ruta))
        return false;
    // Only the last folder is restricted: parents created by mkpath keep the umask's mode, and a
    // folder that already existed is restricted too.
    return ::chmod(QFile::encodeName(ruta).constData(), 0700) == 0;
}

bool renombrarSinReemplazar(const QString &desde, const QString &hacia)
{
    const QByteArray de = QFile::encodeName(desde);
    const QByteArray a = QFile::encodeName(hacia);
    if (::renameat2(AT_FDCWD, de.constData(), AT_FDCWD, a.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the atomic form: check, then rename.
    struct stat st;
    // lstat looks at a link itself, so even a dangling link counts as a taken name.
    if (::lstat(a.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(de.constData(), a.constData()) == 0;
}
