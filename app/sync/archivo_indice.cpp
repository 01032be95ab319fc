// The index file ".vexo/indice.json" inside the sync root: loading, with the
// rules for damaged and older files, and saving, one save at a time.

#include "sync/sincronizador.h"
#include "sync/vida.h"

#include "platform/archivo_atomico.h"
#include "service/fallos.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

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
}

QCoro::Task<> Sincronizador::_cargarIndice()
{
    Vida vida(this);
    quitarTemporalesViejos(_raiz + QStringLiteral("/.vexo"));
    QByteArray bytes;
    bool leido = false;
    {
        QFile f(_indice());
        if (f.open(QIODevice::ReadOnly)) {
            bytes = f.readAll();
            leido = f.error() == QFileDevice::NoError;
        }
    }
    try {
        if (!leido)
            throw IndiceIlegible("no se pudo leer el índice", std::nullopt);
        _indiceMem = IndiceSync::leer(bytes);
        // A file in another layout is rewritten compactly at the next save.
        _indiceCambiado = !_indiceMem.escritoIgual(bytes);
        _huella = _huellaDe(_indice());
    } catch (const IndiceIlegible &e) {
        // Missing or damaged: start from nothing, keeping a version already read.
        _indiceMem = IndiceSync();
        if (e.version)
            _indiceMem.version = *e.version;
        _indiceCambiado = true;
    }
    _ids.reset();
    Q_EMIT idsSubidosChanged();

    if (_indiceMem.version < IndiceSync::kVersionActual) {
        _indiceMem.version = IndiceSync::kVersionActual;
        _indiceCambiado = true;
        co_await _repararPrimeraLetra();
    }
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
