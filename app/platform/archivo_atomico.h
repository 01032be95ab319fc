#pragma once
#include <QByteArray>
#include <QString>

// Replaces a file whole: write a temporary file beside it, flush it to disk,
// rename it over the old one and sync the folder, so a power loss leaves either
// the old or the new content, never a truncated file. Throws FalloArchivo.
void escribirAtomico(const QString &ruta, const QByteArray &contenido, int modo = 0600);

// Creates a folder (and its parents) and restricts it to the owner (0700).
bool crearCarpetaPrivada(const QString &ruta);

// Renames a file (or a link, FIFO or folder) only when nothing is at the new
// name. False with errno set on failure; EEXIST when the name is taken.
bool renombrarSinReemplazar(const QString &desde, const QString &hacia);
