/*
 * Test doubles and helpers for the sync tests. RemotoFalso keeps its remote in memory as a flat
 * list of items linked by parent id. Each operation is a coroutine that first waits demoraMs, then
 * appends a line "operation arguments" to registro, then acts on the list; registrosDe filters
 * that log by operation. The free helpers write local files stamped with a chosen modification
 * time, an hour ago by default. ServicioSync runs the service binary on its own data directory and
 * reads the listening address from its output. It can also run one-off commands against that same
 * directory.
 */
#include "sync_prueba.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <cmath>

QCoro::Task<> RemotoFalso::_esperar()
{
    // At zero or below no timer is involved.
    if (demoraMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(demoraMs));
}

void RemotoFalso::_carpetaExiste(const std::optional<QString> &id) const
{
    // No id means the root, which always passes. Otherwise the id must name a folder, or ApiError
    // 404 is thrown.
    if (id) {
        const Item *i = item(*id);
        if (!i || !i->carpeta)
            throw ApiError(QStringLiteral("La carpeta no existe."), 404);
    }
}

QString RemotoFalso::nuevaCarpeta(const QString &nombre, std::optional<QString> padre)
{
    // One counter serves files and folders alike and only grows, so an id is never handed out
    // twice, even after eliminar.
    const QString id = QString::number(_siguiente++);
    // Folders are stored with an empty path.
    items.append({id, nombre, true, padre, {}});
    return id;
}

const RemotoFalso::Item *RemotoFalso::item(const QString &id) const
{
    // The pointer points into items and is not valid after items changes.
    for (const Item &i : items)
        if (i.id == id)
            return &i;
    return nullptr;
}

QList<RemotoFalso::Item> RemotoFalso::hijos(const std::optional<QString> &padre) const
{
    QList<Item> r;
    for (const Item &i : items)
        if (i.padre == padre)
            r.append(i);
    return r;
}

QStringList RemotoFalso::registrosDe(const QString &operacion) const
{
    QStringList r;
    for (const QString &l : registro)
        if (l.startsWith(operacion + QLatin1Char(' ')))
            r << l;
    return r;
}

QCoro::Task<QString> RemotoFalso::subirRuta(std::optional<QString> carpetaId, QString ruta, QString nombre)
{
    co_await _esperar();
    // Logged, and alSubir called, before any check, so a failing upload still shows in registro
    // and the hook can act on it first.
    registro << QStringLiteral("subir %1/%2").arg(carpetaId.value_or(QStringLiteral("-")), nombre);
    if (alSubir)
        alSubir(nombre);
    // The folder check comes before the readability check. Only once both pass is subidas counted
    // and the item stored with its path.
    _carpetaExiste(carpetaId);
    if (!QFileInfo(ruta).isReadable())
        throw FalloArchivo(QStringLiteral("no se puede leer"));
    ++subidas;
    const QString id = QString::number(_siguiente++);
    items.append({id, nombre, false, carpetaId, ruta});
    co_return id;
}

QCoro::Task<QString> RemotoFalso::crearCarpeta(std::optional<QString> carpetaId, QString nombre)
{
    co_await _esperar();
    registro << QStringLiteral("crear %1/%2").arg(carpetaId.value_or(QStringLiteral("-")), nombre);
    _carpetaExiste(carpetaId);
    co_return nuevaCarpeta(nombre, carpetaId);
}

QCoro::Task<QList<VexoItem>> RemotoFalso::listar(std::optional<QString> carpetaId)
{
    co_await _esperar();
    registro << QStringLiteral("listar %1").arg(carpetaId.value_or(QStringLiteral("-")));
    if (alListar)
        alListar();
    _carpetaExiste(carpetaId);
    QList<VexoItem> r;
    for (const Item &i : hijos(carpetaId)) {
        VexoItem v;
        v.id = i.id;
        v.nombre = i.nombre;
        v.esCarpeta = i.carpeta;
        r.append(v);
    }
    // Folders come before files, and the stable sort keeps insertion order within each group.
    std::stable_sort(r.begin(), r.end(), [](const VexoItem &a, const VexoItem &b) { return a.esCarpeta && !b.esCarpeta; });
    co_return r;
}

QCoro::Task<> RemotoFalso::eliminar(QString id)
{
    co_await _esperar();
    registro << QStringLiteral("eliminar %1").arg(id);
    // Only the matching item is removed; its children stay. An unknown id changes nothing.
    items.removeIf([&](const Item &i) { return i.id == id; });
}

QCoro::Task<> RemotoFalso::renombrar(QString id, QString nombre)
{
    co_await _esperar();
    registro << QStringLiteral("renombrar %1 %2").arg(id, nombre);
    // Every item with that id is renamed. An unknown id changes nothing.
    for (Item &i : items)
        if (i.id == id)
            i.nombre = nombre;
}

void fijarHora(const QString &ruta, qint64 segundos, qint64 nanos)
{
    struct timespec t[2];
    t[0].tv_sec = segundos;
    t[0].tv_nsec = nanos;
    // Access and modification times are set to the same instant, to the nanosecond.
    t[1] = t[0];
    ::utimensat(AT_FDCWD, QFile::encodeName(ruta).constData(), t, 0);
}

double haceUnaHora()
{
    return double(QDateTime::currentSecsSinceEpoch() - 3600);
}

void escribir(const QString &ruta, const QByteArray &contenido, std::optional<double> modS)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("no se pudo escribir %s", qPrintable(ruta));
    f.write(contenido);
    f.close();
    // Without modS the file is dated an hour ago. Fractional seconds are split, so 1000.25 becomes
    // 1000 s and 250000000 ns.
    const double s = modS.value_or(haceUnaHora());
    const double entero = std::floor(s);
    fijarHora(ruta, qint64(entero), qint64(std::llround((s - entero) * 1e9)));
}

ServicioSync::~ServicioSync()
{
    // The service first gets terminate and 10 s to exit on its own, and is killed only after that.
    if (_proceso.state() != QProcess::NotRunning) {
        _proceso.terminate();
        if (!_proceso.waitForFinished(10000))
            _proceso.kill();
        _proceso.waitForFinished(5000);
    }
}

bool ServicioSync::iniciar(QString *motivo, int puerto)
{
    _proceso.setProcessChannelMode(QProcess::SeparateChannels);
    // The service goes with the test, even when the test dies.
    _proceso.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    _proceso.start(QStringLiteral(VEXO_SERVICIO_BIN),
                   {QStringLiteral("--datos"), _dir.path(), QStringLiteral("--puerto"), QString::number(puerto),
                    QStringLiteral("--demo")});
    if (!_proceso.waitForStarted(10000)) {
        *motivo = QStringLiteral("no arrancó: ") + _proceso.errorString();
        return false;
    }
    static const QRegularExpression linea(QStringLiteral(R"(escuchando en (http://127\.0\.0\.1:(\d+)))"));
    QDeadlineTimer limite(30000);
    while (!limite.hasExpired()) {
        // Polling in 200 ms steps lets a process that has exited end the loop instead of waiting
        // out the deadline.
        if (!_proceso.canReadLine() && !_proceso.waitForReadyRead(200)) {
            if (_proceso.state() != QProcess::Running)
                break;
            continue;
        }
        while (_proceso.canReadLine()) {
            const auto m = linea.match(QString::fromUtf8(_proceso.readLine()));
            if (m.hasMatch()) {
                _base = m.captured(1);
                _puerto = m.captured(2).toInt();
                return true;
            }
        }
    }
    *motivo = QStringLiteral("sin línea de escucha: ") + QString::fromUtf8(_proceso.readAllStandardError());
    return false;
}

void ServicioSync::matar()
{
    _proceso.kill();
    _proceso.waitForFinished(5000);
}

int ServicioSync::comando(const QStringList &args)
{
    // Runs the binary once on the same data directory with the extra arguments. The result is -1
    // on a 30 s timeout or a crash, otherwise the exit code; iniciar need not have been called.
    QProcess p;
    p.start(QStringLiteral(VEXO_SERVICIO_BIN), QStringList{QStringLiteral("--datos"), _dir.path()} + args);
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
