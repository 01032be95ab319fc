#pragma once
// Reads a small local file whole, but only when it is a regular file (a link
// is followed to its target) of at most `tope` bytes. A folder, a FIFO, a
// device such as /dev/zero or an oversized file at the path is told apart and
// never read, so a damaged or planted path can neither hang the program nor
// make it allocate without bound. The session store and the sync index read
// through it.

#include <QByteArray>
#include <QString>

struct LecturaAcotada {
    enum class Estado {
        Leido,     // `datos` holds the whole file
        NoExiste,  // nothing at the path (or a dangling link)
        Carpeta,   // a folder stands at the path
        NoRegular, // a FIFO, socket or device
        Grande,    // a regular file larger than the cap
        Error,     // it could not be opened or read; `detalle` says why
    };
    Estado estado = Estado::Error;
    QByteArray datos;
    QString detalle;

    bool leido() const { return estado == Estado::Leido; }
};

LecturaAcotada leerArchivoAcotado(const QString &ruta, qint64 tope);
