#include "platform/lectura_acotada.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
LecturaAcotada con(LecturaAcotada::Estado estado, QString detalle = {})
{
    LecturaAcotada l;
    l.estado = estado;
    l.detalle = std::move(detalle);
    return l;
}

LecturaAcotada segunTipo(const struct stat &st, qint64 tope)
{
    if (S_ISDIR(st.st_mode))
        return con(LecturaAcotada::Estado::Carpeta);
    if (!S_ISREG(st.st_mode))
        return con(LecturaAcotada::Estado::NoRegular);
    if (st.st_size > tope)
        return con(LecturaAcotada::Estado::Grande);
    return con(LecturaAcotada::Estado::Leido);
}

LecturaAcotada fallo(int error)
{
    // A missing file, or a path through something that is not a folder.
    if (error == ENOENT || error == ENOTDIR)
        return con(LecturaAcotada::Estado::NoExiste);
    return con(LecturaAcotada::Estado::Error, QString::fromLocal8Bit(std::strerror(error)));
}
}

LecturaAcotada leerArchivoAcotado(const QString &ruta, qint64 tope)
{
    const QByteArray nombre = QFile::encodeName(ruta);
    // The type is checked before opening, so no device is ever opened...
    struct stat st {};
    if (::stat(nombre.constData(), &st) != 0)
        return fallo(errno);
    LecturaAcotada l = segunTipo(st, tope);
    if (!l.leido())
        return l;

    // ...and again on what was opened, in case the path changed in between; a
    // FIFO put there meanwhile does not block the open.
    const int fd = ::open(nombre.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fallo(errno);
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return fallo(error);
    }
    l = segunTipo(st, tope);
    if (!l.leido()) {
        ::close(fd);
        return l;
    }

    // Read straight into a buffer of the size seen; a file that grows while
    // it is read is followed in small pieces, and still stops at the cap.
    l.datos.resize(qsizetype(st.st_size));
    qint64 leidos = 0;
    char trozo[16384];
    for (;;) {
        const bool enBuffer = leidos < l.datos.size();
        char *destino = enBuffer ? l.datos.data() + leidos : trozo;
        const size_t cabe = enBuffer ? size_t(l.datos.size() - leidos) : sizeof trozo;
        const ssize_t n = ::read(fd, destino, cabe);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return fallo(error);
        }
        if (n == 0)
            break;
        if (!enBuffer)
            l.datos.append(trozo, n);
        leidos += n;
        if (leidos > tope)
            break;
    }
    ::close(fd);
    if (leidos > tope)
        return con(LecturaAcotada::Estado::Grande);
    l.datos.truncate(qsizetype(leidos));
    return l;
}
