// Repair of version-1 indexes, whose keys (and top-level service folders) may
// have lost the first character of their relative path.

#include "sync/remoto.h"
#include "sync/sincronizador.h"
#include "sync/vida.h"

#include "service/fallos.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <dirent.h>
#include <sys/stat.h>

namespace {
QString cabeza(const QString &clave)
{
    const qsizetype corte = clave.indexOf(QLatin1Char('/'));
    return corte < 0 ? clave : clave.left(corte);
}
}

QCoro::Task<> Sincronizador::_repararPrimeraLetra()
{
    Vida vida(this);

    // 1. Shortened names: what each entry of the root would be called without
    // its first character, when nothing of that name exists.
    QStringList nombres;
    {
        DIR *dir = ::opendir(QFile::encodeName(_raiz).constData());
        if (!dir)
            throw FalloArchivo(QStringLiteral("no se pudo leer la carpeta ") + _raiz);
        while (struct dirent *e = ::readdir(dir)) {
            const char *n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            nombres.append(QFile::decodeName(n));
        }
        ::closedir(dir);
    }
    QHash<QString, QString> cortos;
    for (const QString &nombre : nombres) {
        if (nombre.size() < 2)
            continue;
        const QString corto = nombre.mid(1);
        if (!QFileInfo::exists(_raiz + QLatin1Char('/') + corto))
            cortos.insert(corto, nombre); // a later name with the same short form wins
    }

    // 2. The corrected key, if the key's head is a shortened name.
    auto bueno = [&](const QString &clave) -> std::optional<QString> {
        const qsizetype corte = clave.indexOf(QLatin1Char('/'));
        const QString h = corte < 0 ? clave : clave.left(corte);
        const auto it = cortos.constFind(h);
        if (it == cortos.cend())
            return std::nullopt;
        return *it + (corte < 0 ? QString() : clave.mid(corte));
    };

    bool cambio = false;
    QSet<QString> confirmadas;

    // 3. Files whose corrected path holds the very file the entry describes.
    for (const QString &clave : _indiceMem.archivos.claves()) {
        const std::optional<QString> corregida = bueno(clave);
        if (!corregida || _indiceMem.archivos.contiene(*corregida))
            continue;
        const EntradaArchivo entrada = *_indiceMem.archivos.valor(clave);
        if (!entrada.esObjeto)
            throw FalloRespuesta(QStringLiteral("una entrada del índice no es un objeto"));
        struct stat st;
        if (::stat(QFile::encodeName(_raiz + QLatin1Char('/') + *corregida).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const qint64 modUs = qint64(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
        const qint64 modMs = modUs >= 0 ? modUs / 1000 : -((-modUs + 999) / 1000);
        if (!entrada.coincide(qint64(st.st_size), modMs))
            continue;
        _indiceMem.archivos.quitar(clave);
        _indiceMem.archivos.poner(*corregida, entrada);
        confirmadas.insert(cabeza(clave));
        cambio = true;
    }

    // 4. Folders whose head was confirmed by a file; top-level ones are renamed
    // at the service too (a failed rename changes nothing here).
    for (const QString &clave : _indiceMem.carpetas.claves()) {
        const std::optional<QString> corregida = bueno(clave);
        if (!corregida || _indiceMem.carpetas.contiene(*corregida) || !confirmadas.contains(cabeza(clave)))
            continue;
        const QString id = *_indiceMem.carpetas.valor(clave);
        _indiceMem.carpetas.quitar(clave);
        _indiceMem.carpetas.poner(*corregida, id);
        if (!clave.contains(QLatin1Char('/'))) {
            try {
                co_await _remoto->renombrar(id, *corregida);
            } catch (...) {
            }
        }
        cambio = true;
    }

    if (cambio) {
        _cambiaronIds();
        co_await _guardarIndice();
    }
}
