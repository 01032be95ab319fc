#pragma once
// The walk of a sync folder: every file below it, depth first, in the order the
// file system lists each folder, without following links, leaving out ignored
// names and regenerable folders. Folders that cannot be listed yield nothing.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// A file found by the walk, with its information read (following links) when
// it was reached.
struct ArchivoVisto {
    QString ruta;       // the folder walked + "/" + relativa
    QString relativa;   // below the folder walked, as the file system names it
    qint64 tam = 0;     // bytes
    qint64 modUs = 0;   // last modification, microseconds since 1970-01-01 UTC
};

// Names the sync leaves alone: hidden names (any part beginning with "."),
// Office lock files, partial downloads, temporary files and system clutter.
bool ignorado(const QString &nombre);

// Folders whose contents are rebuilt by tools: node_modules, __pycache__, a
// Python virtual environment, and a vendor folder beside a package manifest.
bool regenerable(const QString &carpeta);

// Milliseconds of a time in microseconds, rounded down (also before 1970).
inline qint64 milisegundosDe(qint64 microsegundos)
{
    return microsegundos >= 0 ? microsegundos / 1000 : -((-microsegundos + 999) / 1000);
}

class Recorrido {
public:
    explicit Recorrido(const QString &carpeta);
    ~Recorrido();
    Recorrido(const Recorrido &) = delete;
    Recorrido &operator=(const Recorrido &) = delete;

    // The next file, false when the walk is over. Lists folders as it reaches them.
    bool siguiente(ArchivoVisto &archivo);

    // Called with the path of every folder the walk lists, the root included.
    std::function<void(const QString &ruta)> alListarCarpeta;

private:
    struct Marco;
    bool _entrar(int fd, QString relativa, QString ruta);

    QString _raiz;
    std::vector<std::unique_ptr<Marco>> _pila;
    bool _empezado = false;
};
