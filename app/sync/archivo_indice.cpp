// The index file ".vexo/indice.json" inside the sync root: loading, with the
// rules for damaged and older files, and saving, one save at a time. A damaged
// index is set aside, never overwritten, and the person is told.

#include "sync/sincronizador.h"
#include "sync/vida.h"

#include "platform/archivo_atomico.h"
#include "platform/lectura_acotada.h"
#include "service/fallos.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

QString Sincronizador::_indice() const
{
    return _raiz + QStringLiteral("/.vexo/indice.json");
}

std::optional<Sincronizador::Huella> Sincronizador::_huellaDe(const QString &ruta)
{
    struct stat st;
    if (::stat(QFile::encodeName(ruta).constData(), &st) != 0)
        return std::nullopt;
    return Huella{qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

namespace {
// Temporary files of saves cut short by a crash carry the process id in their
// name, so no later save replaces them: they are removed when the index loads.
void quitarTemporalesViejos(const QString &carpeta)
{
    const QString propio = QStringLiteral("indice.json.tmp-%1").arg(QCoreApplication::applicationPid());
    const QStringList viejos = QDir(carpeta).entryList({QStringLiteral("indice.json.tmp*")}, QDir::Files | QDir::Hidden);
    for (const QString &nombre : viejos) {
        if (nombre != propio)
            QFile::remove(carpeta + QLatin1Char('/') + nombre);
    }
}

// An index is a few hundred bytes per file: a larger file is not one.
constexpr qint64 kTopeIndice = qint64(1) << 30;

// Moves a damaged index aside, beside it, under a name that says so and
// carries the time, never over an earlier one; gives that name. Throws
// FalloArchivo when it cannot be moved.
QString apartarDanado(const QString &ruta)
{
    const QString carpeta = QFileInfo(ruta).absolutePath();
    const QString base = QStringLiteral("indice.danado-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1;; ++n) {
        const QString nombre = base + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".json");
        if (renombrarSinReemplazar(ruta, carpeta + QLatin1Char('/') + nombre))
            return nombre;
        if (errno != EEXIST || n == 1000)
            throw FalloArchivo(QStringLiteral("el índice %1 está dañado y no se pudo apartar: %2")
                                   .arg(ruta, QString::fromLocal8Bit(std::strerror(errno))));
    }
}
}

QCoro::Task<> Sincronizador::_cargarIndice()
{
    Vida vida(this);
    const QString ruta = _indice();
    quitarTemporalesViejos(_raiz + QStringLiteral("/.vexo"));

    // Only a regular file of sensible size is read: a FIFO, a device or a
    // huge file there is damage, like a file that is not an index.
    const LecturaAcotada lectura = leerArchivoAcotado(ruta, kTopeIndice);
    if (lectura.estado == LecturaAcotada::Estado::Carpeta)
        throw FalloArchivo(QStringLiteral("en lugar del índice hay una carpeta: ") + ruta);
    const bool falta = lectura.estado == LecturaAcotada::Estado::NoExiste;
    bool danado = false;
    try {
        if (!lectura.leido())
            throw IndiceIlegible("no se pudo leer el índice", std::nullopt);
        _indiceMem = IndiceSync::leer(lectura.datos);
        // A file in another layout is rewritten compactly at the next save.
        _indiceCambiado = !_indiceMem.escritoIgual(lectura.datos);
        _huella = _huellaDe(ruta);
    } catch (const IndiceIlegible &e) {
        // Missing or damaged: start from nothing, keeping a version already read.
        _indiceMem = IndiceSync();
        if (e.version)
            _indiceMem.version = *e.version;
        _indiceCambiado = true;
        danado = !falta;
    }
    _ids.reset();
    Q_EMIT idsSubidosChanged();

    if (danado) {
        // Its content may still be worth something to the person: it is never
        // overwritten, and when it cannot be moved aside the engine stops.
        const QString apartado = apartarDanado(ruta);
        _aviso = QStringLiteral("El índice de sincronización estaba dañado. Se guardó aparte como «.vexo/%1» y los archivos "
                                "de la carpeta se volverán a subir; no se borra nada en la nube.")
                     .arg(apartado);
        Q_EMIT avisoChanged();
    }

    if (_indiceMem.version < IndiceSync::kVersionActual) {
        _indiceMem.version = IndiceSync::kVersionActual;
        _indiceCambiado = true;
        co_await _repararPrimeraLetra();
    }

    // Starting from nothing, the index is written at once: where none can be
    // written the engine stops here, instead of uploading every file again at
    // each start.
    if (falta || danado)
        co_await _guardarIndice();
}

namespace {
struct Escrito {
    QString error;
};
}

QCoro::Task<> Sincronizador::_guardarIndice()
{
    Vida vida(this);
    // One save at a time; a save asked for meanwhile writes the newer content after it.
    while (_guardando)
        co_await qCoro(this, &Sincronizador::_guardadoTerminado);

    const QString ruta = _indice();
    // Nothing new to write over an index file nobody touched.
    if (!_indiceCambiado && _huella && _huellaDe(ruta) == _huella)
        co_return;

    QElapsedTimer reloj;
    reloj.start();
    _guardando = true;
    _indiceCambiado = false;
    // The previous save's text grows by the files added since.
    _indiceMem.escribirEn(_textoGuardado);
    const QByteArray bytes = _textoGuardado.texto;
    const QString carpeta = _raiz + QStringLiteral("/.vexo");

    // Writing and flushing to disk can take a while: it runs off the event loop.
    auto trabajo = [ruta, carpeta, bytes] {
        Escrito r;
        try {
            if (!QDir().mkpath(carpeta))
                throw FalloArchivo(QStringLiteral("no se pudo crear la carpeta ") + carpeta);
            escribirAtomico(ruta, bytes, 0600);
        } catch (const FalloArchivo &e) {
            r.error = e.detalle;
        }
        return r;
    };
    QFuture<Escrito> futuro = QtConcurrent::run(trabajo);
    const Escrito escrito = co_await futuro;

    _guardando = false;
    _usGuardando += reloj.nsecsElapsed() / 1000;
    if (!escrito.error.isNull()) {
        _indiceCambiado = true;
        _huella.reset();
        Q_EMIT _guardadoTerminado();
        throw FalloArchivo(escrito.error);
    }
    ++_guardados;
    _huella = _huellaDe(ruta);
    Q_EMIT _guardadoTerminado();
}
