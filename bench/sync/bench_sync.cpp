// bench_sync [recorrido] [primera] [indice] [reposo] [memoria]   (all five when none given)
//
//  recorrido  an unchanged pass over 100,000 files in 5,000 folders, beside
//             `find ROOT -type f -printf '%s %T@\n'` on the same tree
//  primera    first sync of 2,000 small files to vexo-servicio on loopback,
//             beside three parallel `curl -F` loops uploading the same files
//  indice     time spent saving the index during a first sync of 20,000 files,
//             as a share of the pass
//  reposo     sync on, nothing changing for 60 s: passes after the first and
//             CPU time, beside the same 60 s without the engine
//  memoria    peak RSS of `vexo-cli sincronizar --una-vez` over an unchanged
//             folder of 100,000 files whose index lists them all, beside the
//             same command on an empty folder: bytes per indexed file, and
//             the pass's time (VEXO_BENCH_CLI_ANTES=path runs another
//             vexo-cli build the same way, side by side)
//
// Sizes: VEXO_BENCH_ARCHIVOS, VEXO_BENCH_CARPETAS, VEXO_BENCH_PRIMERA,
// VEXO_BENCH_INDICE, VEXO_BENCH_REPOSO_S, VEXO_BENCH_MEMORIA override the defaults.

#include "service/api.h"
#include "sync/indice.h"
#include "sync/json_ordenado.h"
#include "sync/recorrido.h"
#include "sync/remoto.h"
#include "sync/sincronizador.h"
#include "sync/vigilante.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns the default when the variable is unset, not a number, zero or negative.
int entorno(const char *nombre, int porDefecto)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(nombre, &ok);
    return ok && v > 0 ? v : porDefecto;
}

// User plus system CPU seconds of this process, all its threads included; spawned programs are not
// counted.
double cpuS()
{
    struct rusage r;
    getrusage(RUSAGE_SELF, &r);
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// On Linux ru_maxrss is in KiB; integer division gives whole MiB.
long rssPicoMiB()
{
    struct rusage r;
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss / 1024;
}

// Takes the vector by value, so the caller's order is untouched; with an even count it takes the
// upper middle value: {1,2,3,4} gives 3.
double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Flushes each line so results show while later parts are still running.
void linea(const char *que, const QString &texto)
{
    std::printf("%-34s %s\n", que, qPrintable(texto));
    std::fflush(stdout);
}

// Files of `tam` bytes, `archivos` of them spread over `carpetas` folders, an hour old.
void crearArbol(const QString &raiz, int archivos, int carpetas, int tam)
{
    // Every file holds only 'v' bytes; futimens sets both its access and modification times to one
    // hour before now.
    const QByteArray datos(tam, 'v');
    const time_t hora = time(nullptr) - 3600;
    struct timespec t[2] = {{hora, 0}, {hora, 0}};
    // Folder c is d<c/50>/s<c%50>: 5000 folders make d0..d99 with s0..s49 in each. File k goes to
    // folder k % carpetas, so with 5000 folders, file 5123 becomes d2/s23/f5123.txt.
    for (int c = 0; c < carpetas; ++c)
        QDir().mkpath(QStringLiteral("%1/d%2/s%3").arg(raiz).arg(c / 50).arg(c % 50));
    for (int k = 0; k < archivos; ++k) {
        const int c = k % carpetas;
        const QByteArray ruta = QStringLiteral("%1/d%2/s%3/f%4.txt").arg(raiz).arg(c / 50).arg(c % 50).arg(k).toUtf8();
        // A file that cannot be opened is skipped without a message; a failed write is reported
        // with perror.
        const int fd = ::open(ruta.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            if (tam > 0 && ::write(fd, datos.constData(), size_t(tam)) < 0)
                std::perror("write");
            ::futimens(fd, t);
            ::close(fd);
        }
    }
}

// An index that records every file of the tree as uploaded.
void indiceCompleto(const QString &raiz)
{
    // Walks the tree and records each file with an id counting up from 1, its size and its time in
    // milliseconds; .vexo is created after the walk, so the index never lists itself.
    IndiceSync indice;
    Recorrido r(raiz);
    ArchivoVisto a;
    int id = 1;
    while (r.siguiente(a))
        indice.archivos.poner(a.relativa, EntradaArchivo::nueva(QString::number(id++), a.tam, milisegundosDe(a.modUs)));
    QDir().mkpath(raiz + QStringLiteral("/.vexo"));
    QFile f(raiz + QStringLiteral("/.vexo/indice.json"));
    f.open(QIODevice::WriteOnly);
    f.write(indice.escribir());
}

// The time includes starting sh; find's output goes to /dev/null, so only the walk and the
// formatting are measured.
double tiempoFind(const QString &raiz)
{
    QElapsedTimer t;
    t.start();
    QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"),
                                             QStringLiteral("find '%1' -type f -printf '%s %T@\\n' >/dev/null").arg(raiz)});
    return t.nsecsElapsed() / 1e9;
}

// Runs vexo-servicio on its own temporary data folder with port 0 and --demo; iniciar fills base
// from the address it announces. Without VEXO_SERVICIO_BIN, iniciar always returns false.
class Servicio {
public:
    bool iniciar()
    {
#ifdef VEXO_SERVICIO_BIN
        _p.start(QStringLiteral(VEXO_SERVICIO_BIN), {QStringLiteral("--datos"), _dir.path(), QStringLiteral("--puerto"),
                                                     QStringLiteral("0"), QStringLiteral("--demo")});
        if (!_p.waitForStarted(10000))
            return false;
        // Reads the output line by line in 200 ms waits, for at most 30 s, until the address line
        // appears.
        static const QRegularExpression linea(QStringLiteral(R"(escuchando en (http://127\.0\.0\.1:\d+))"));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            if (!_p.canReadLine() && !_p.waitForReadyRead(200))
                continue;
            const auto m = linea.match(QString::fromUtf8(_p.readLine()));
            if (m.hasMatch()) {
                base = m.captured(1);
                return true;
            }
        }
#endif
        return false;
    }
    // The body stops the service, waiting up to 10 s, before the members are destroyed, so the
    // data folder is removed after the process has ended.
    ~Servicio()
    {
        _p.terminate();
        _p.waitForFinished(10000);
    }
    // Runs the service binary once more with the "cuota" command on the same data folder, setting
    // the demo user's quota to the given number of bytes.
    void cuota(qint64 bytes)
    {
#ifdef VEXO_SERVICIO_BIN
        QProcess::execute(QStringLiteral(VEXO_SERVICIO_BIN), {QStringLiteral("--datos"), _dir.path(), QStringLiteral("cuota"),
                                                              QStringLiteral("ana@vexo.test"), QString::number(bytes)});
#endif
    }
    QString base;

private:
    QProcess _p;
    QTemporaryDir _dir;
};

// QCoro::waitFor on this keeps the event loop running during the sleep, so timers and watchers
// still fire.
QCoro::Task<> dormir(int ms)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

// ---------------------------------------------------------------- benchmarks

void recorrido()
{
    const int archivos = entorno("VEXO_BENCH_ARCHIVOS", 100000);
    const int carpetas = entorno("VEXO_BENCH_CARPETAS", 5000);
    std::printf("\n== Pasada sin cambios: %d archivos en %d carpetas\n", archivos, carpetas);
    QTemporaryDir dir;
    const QString raiz = dir.filePath(QStringLiteral("raiz"));
    crearArbol(raiz, archivos, carpetas, 16);
    // The index lists every file, so the timed passes find nothing to upload.
    indiceCompleto(raiz);

    AjustesSync ajustes;
    Sincronizador s(raiz, std::make_shared<ApiRemoto>(), ajustes);
    QCoro::waitFor(s.preparar());
    // find runs once and the engine makes one pass before timing, so both start with the same warm
    // caches.
    tiempoFind(raiz); // warm the caches for both
    QCoro::waitFor(s.sincronizar());

    std::vector<double> find, pasada;
    // find and the pass take turns five times; medians are compared.
    for (int k = 0; k < 5; ++k) {
        find.push_back(tiempoFind(raiz));
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(s.sincronizar());
        pasada.push_back(t.nsecsElapsed() / 1e9);
    }
    // The same pass when the index file has to be written again (it was deleted).
    std::vector<double> conGuardado;
    for (int k = 0; k < 3; ++k) {
        // Deleting the index file before each pass forces the pass to write it again.
        QFile::remove(s._indice());
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(s.sincronizar());
        conGuardado.push_back(t.nsecsElapsed() / 1e9);
    }
    const double f = mediana(find), p = mediana(pasada), g = mediana(conGuardado);
    linea("find (base)", QStringLiteral("%1 s  (%2 archivos/s)").arg(f, 0, 'f', 3).arg(archivos / f, 0, 'f', 0));
    linea("pasada sin cambios", QStringLiteral("%1 s  (%2 archivos/s)  estado «%3»")
                                     .arg(p, 0, 'f', 3).arg(archivos / p, 0, 'f', 0).arg(s.situacion()));
    linea("razón pasada / find", QStringLiteral("%1  (objetivo <= 1.5)").arg(p / f, 0, 'f', 2));
    linea("pasada que reescribe el índice", QStringLiteral("%1 s  (%2 KiB, razón con find %3)")
                                                .arg(g, 0, 'f', 3).arg(QFileInfo(s._indice()).size() / 1024).arg(g / f, 0, 'f', 2));
    linea("guardados del índice", QStringLiteral("%1 (un índice sin cambios sobre un archivo intacto no se reescribe)").arg(s.guardados()));
    linea("memoria máxima (RSS)", QStringLiteral("%1 MiB").arg(rssPicoMiB()));
}

// Three shell loops, each uploading a third of the files one `curl -F` at a time.
double curlEnParalelo(const QString &base, const QString &token, const QStringList &rutas)
{
    QList<QProcess *> bucles;
    QElapsedTimer t;
    t.start();
    for (int b = 0; b < 3; ++b) {
        QString lista;
        for (int k = b; k < rutas.size(); k += 3)
            lista += QLatin1Char('\'') + rutas.at(k) + QStringLiteral("' ");
        auto *p = new QProcess;
        p->start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                          QStringLiteral("for f in %1; do curl -s -o /dev/null -H 'Authorization: Bearer %2' "
                                                         "-F \"file=@$f\" %3/api/files/upload || exit 1; done")
                                              .arg(lista, token, base)});
        bucles << p;
    }
    for (QProcess *p : bucles) {
        p->waitForFinished(-1);
        delete p;
    }
    return t.nsecsElapsed() / 1e9;
}

// Logs in the demo user through an Api with an empty memory store, then sets a quota of 2^40 bytes
// (1 TiB) for that user.
bool ingresar(Servicio &sv)
{
    if (!sv.iniciar()) {
        std::printf("   (vexo-servicio no arrancó; se omite)\n");
        return false;
    }
    Api::instalar(new Api(sv.base, std::make_shared<AlmacenMemoria>()));
    QCoro::waitFor(Api::i().login(QStringLiteral("ana@vexo.test"), QStringLiteral("vexo-demo-1")));
    sv.cuota(qint64(1) << 40);
    return true;
}

void primera()
{
    const int archivos = entorno("VEXO_BENCH_PRIMERA", 2000);
    std::printf("\n== Primera sincronización: %d archivos pequeños a vexo-servicio (loopback)\n", archivos);
    Servicio sv;
    if (!ingresar(sv))
        return;
    QTemporaryDir dir;
    const QString raiz = dir.filePath(QStringLiteral("raiz"));
    // A single folder of 512-byte files.
    crearArbol(raiz, archivos, 1, 512);
    QStringList rutas;
    Recorrido r(raiz);
    ArchivoVisto a;
    while (r.siguiente(a))
        rutas << a.ruta;

    // curl uploads the files first; the engine then uploads the same files again with its own
    // first pass.
    const double curl = curlEnParalelo(sv.base, *Api::i().token(), rutas);

    Sincronizador s(raiz, std::make_shared<ApiRemoto>(), AjustesSync());
    QCoro::waitFor(s.preparar());
    // Only this process's CPU; the service's work runs in its own process.
    const double cpu0 = cpuS();
    QElapsedTimer t;
    t.start();
    QCoro::waitFor(s.sincronizar());
    const double pasada = t.nsecsElapsed() / 1e9;
    const double cpu = cpuS() - cpu0;
    linea("3 bucles de curl -F (base)", QStringLiteral("%1 s  (%2 archivos/s)").arg(curl, 0, 'f', 2).arg(archivos / curl, 0, 'f', 0));
    linea("primera pasada", QStringLiteral("%1 s  (%2 archivos/s)  estado «%3»")
                                .arg(pasada, 0, 'f', 2).arg(archivos / pasada, 0, 'f', 0).arg(s.situacion()));
    // curl's time over the pass's time equals the pass's files/s over curl's.
    linea("razón archivos/s pasada / curl", QStringLiteral("%1").arg(curl / pasada, 0, 'f', 2));
    linea("CPU de este proceso", QStringLiteral("%1 s").arg(cpu, 0, 'f', 2));
}

// The index text as saves built it before: a new text each time, every path
// and id turned from UTF-16 on the way.
QByteArray escribirComoAntes(const IndiceSync &indice, const MapaOrdenado<EntradaArchivo> &archivos)
{
    QByteArray s;
    s.reserve(64 + archivos.size() * 72 + indice.carpetas.size() * 32);
    s += "{\"v\":" + QByteArray::number(indice.version) + ",\"archivos\":{";
    bool primero = true;
    for (const auto &[clave, e] : archivos.pares()) {
        if (!primero)
            s += ',';
        primero = false;
        escribirTextoJson(s, clave);
        s += ':';
        if (!e.crudo.isEmpty()) {
            s += e.crudo;
            continue;
        }
        s += "{\"id\":";
        escribirTextoJson(s, e.id.value_or(QString()));
        s += ",\"tam\":" + QByteArray::number(e.tam.value_or(0)) + ",\"mod\":" + QByteArray::number(e.mod.value_or(0)) + '}';
    }
    s += "},\"carpetas\":{";
    primero = true;
    for (const auto &[clave, id] : indice.carpetas.pares()) {
        if (!primero)
            s += ',';
        primero = false;
        escribirTextoJson(s, clave);
        s += ':';
        escribirTextoJson(s, id);
    }
    return s + "}}";
}

// Building the text of one save of this index, the way saves did before and now.
void compararEscritura(const IndiceSync &indice)
{
    // The entries are copied into a separate map before timing, so the copy is not counted.
    MapaOrdenado<EntradaArchivo> archivos;
    for (const QString &clave : indice.archivos.claves())
        archivos.poner(clave, *indice.archivos.valor(clave));
    std::vector<double> antes, ahora;
    QByteArray bufer, viejo;
    // Seven alternating runs; resize(0) empties bufer each time, so escribirEn always writes a
    // whole text.
    for (int k = 0; k < 7; ++k) {
        QElapsedTimer t;
        t.start();
        viejo = escribirComoAntes(indice, archivos);
        antes.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        bufer.resize(0);
        indice.escribirEn(bufer);
        ahora.push_back(t.nsecsElapsed() / 1e6);
    }
    // Each save in a first sync: 25 files more than the last one.
    IndiceSync creciente = indice;
    TextoIndice guardado;
    creciente.escribirEn(guardado);
    std::vector<double> incremental;
    for (int k = 0; k < 7; ++k) {
        for (int j = 0; j < 25; ++j)
            creciente.archivos.poner(QStringLiteral("nuevas/%1-%2.txt").arg(k).arg(j), EntradaArchivo::nueva(QString::number(j), j, j));
        QElapsedTimer t;
        t.start();
        creciente.escribirEn(guardado);
        incremental.push_back(t.nsecsElapsed() / 1e6);
    }
    // The incremental text must match a full write of the grown index byte for byte.
    const bool igual = guardado.texto == creciente.escribir();
    linea("texto de un guardado, como antes", QStringLiteral("%1 ms (%2 KiB)").arg(mediana(antes), 0, 'f', 2).arg(viejo.size() / 1024));
    linea("texto de un guardado, ahora", QStringLiteral("%1 ms  (%2 veces más rápido, mismos bytes: %3)")
                                             .arg(mediana(ahora), 0, 'f', 2).arg(mediana(antes) / mediana(ahora), 0, 'f', 1)
                                             .arg(viejo == bufer ? QStringLiteral("sí") : QStringLiteral("NO")));
    linea("el mismo, creciendo 25 archivos", QStringLiteral("%1 ms  (el texto anterior más las entradas nuevas; mismos bytes: %2)")
                                                 .arg(mediana(incremental), 0, 'f', 3).arg(igual ? QStringLiteral("sí") : QStringLiteral("NO")));
}

void indice()
{
    const int archivos = entorno("VEXO_BENCH_INDICE", 20000);
    std::printf("\n== Guardar el índice durante una primera sincronización de %d archivos\n", archivos);
    Servicio sv;
    if (!ingresar(sv))
        return;
    QTemporaryDir dir;
    const QString raiz = dir.filePath(QStringLiteral("raiz"));
    // 200 folders, so 100 files of 64 bytes in each.
    crearArbol(raiz, archivos, 200, 64);
    Sincronizador s(raiz, std::make_shared<ApiRemoto>(), AjustesSync());
    QCoro::waitFor(s.preparar());
    const double cpu0 = cpuS();
    QElapsedTimer t;
    t.start();
    QCoro::waitFor(s.sincronizar());
    const double pasada = t.nsecsElapsed() / 1e9;
    const double cpu = cpuS() - cpu0;
    // usGuardando is in microseconds; 1.5 s of saving in a 30 s pass shows as 5.0 %.
    const double guardando = s.usGuardando() / 1e6;
    linea("pasada completa", QStringLiteral("%1 s  (%2 archivos/s)  estado «%3»")
                                 .arg(pasada, 0, 'f', 2).arg(archivos / pasada, 0, 'f', 0).arg(s.situacion()));
    linea("guardando el índice", QStringLiteral("%1 s en %2 guardados (%3 KiB al final)")
                                     .arg(guardando, 0, 'f', 2).arg(s.guardados()).arg(QFileInfo(s._indice()).size() / 1024));
    linea("parte de la pasada", QStringLiteral("%1 %").arg(100 * guardando / pasada, 0, 'f', 1));
    linea("CPU de este proceso", QStringLiteral("%1 s (el resto es del servicio)").arg(cpu, 0, 'f', 2));
    // Reuses the index the pass has just built.
    compararEscritura(s.indice());
}

void reposo()
{
    // The baseline sleeps first, before the engine exists; then the engine is started and the same
    // length of time is measured.
    const int segundos = entorno("VEXO_BENCH_REPOSO_S", 60);
    std::printf("\n== En reposo: sincronización encendida, nada cambia durante %d s\n", segundos);
    QTemporaryDir dir;
    const QString raiz = dir.filePath(QStringLiteral("raiz"));
    crearArbol(raiz, 2000, 100, 16);
    indiceCompleto(raiz);

    // Baseline: the same process, idle, without the engine.
    double antes = cpuS();
    QCoro::waitFor(dormir(segundos * 1000));
    const double base = cpuS() - antes;

    Sincronizador s(raiz, std::make_shared<ApiRemoto>(), AjustesSync());
    QCoro::waitFor(s.iniciar());
    antes = cpuS();
    // Read after iniciar, so the count covers only the passes made during the sleep.
    const int pasadas = s.pasadas();
    QCoro::waitFor(dormir(segundos * 1000));
    const double motor = cpuS() - antes;
    linea("proceso sin motor (base)", QStringLiteral("CPU %1 ms").arg(base * 1000, 0, 'f', 1));
    linea("motor encendido", QStringLiteral("CPU %1 ms, %2 pasada(s) tras la primera (objetivo: ninguna), vigilando %3 carpetas")
                                 .arg(motor * 1000, 0, 'f', 1).arg(s.pasadas() - pasadas).arg(s.vigilante() ? s.vigilante()->vigiladas() : 0));
    QCoro::waitFor(s.detener());
}

}

// Runs a program to its end, its output going to `salida`: its peak RSS in
// KiB and its wall time in seconds.
std::pair<long, double> medirProceso(const QStringList &argumentos, const QString &salida)
{
    std::vector<QByteArray> a;
    for (const QString &x : argumentos)
        a.push_back(x.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &x : a)
        argv.push_back(x.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    const QByteArray rutaSalida = salida.toLocal8Bit();
    posix_spawn_file_actions_addopen(&acciones, 1, rutaSalida.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    extern char **environ;
    if (posix_spawn(&pid, argv[0], &acciones, nullptr, argv.data(), environ) != 0)
        return {-1, 0};
    posix_spawn_file_actions_destroy(&acciones);
    int estado = 0;
    struct rusage uso {};
    wait4(pid, &estado, 0, &uso);
    const double s = t.nsecsElapsed() / 1e9;
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        return {-1, s};
    return {uso.ru_maxrss, s};
}

// This part is compiled only when VEXO_CLI_BIN is defined; otherwise it prints nothing.
void memoria()
{
#ifdef VEXO_CLI_BIN
    const int archivos = entorno("VEXO_BENCH_MEMORIA", 100000);
    std::printf("\n== Memoria por archivo indexado: vexo-cli sincronizar --una-vez, %d archivos sin cambios\n", archivos);
    Servicio sv;
    if (!sv.iniciar()) {
        std::printf("   (vexo-servicio no arrancó; se omite)\n");
        return;
    }
    QTemporaryDir dir;
    const QString casa = dir.filePath(QStringLiteral("casa"));
    QDir().mkpath(casa + QStringLiteral("/run"));
    QFile::setPermissions(casa + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The spawned CLI inherits these variables through environ, so its home, data, config and
    // runtime folders all lie under the temporary folder; the runtime folder is owner-only (0700).
    qputenv("HOME", casa.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (casa + QStringLiteral("/run")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (casa + QStringLiteral("/datos")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (casa + QStringLiteral("/config")).toLocal8Bit());
    const QString vacia = dir.filePath(QStringLiteral("vacia"));
    const QString llena = dir.filePath(QStringLiteral("llena"));
    QDir().mkpath(vacia);
    // One folder per 20 files, at least one: 100,000 files make 5,000 folders.
    crearArbol(llena, archivos, std::max(1, archivos / 20), 16);
    indiceCompleto(llena);
    {
        // What the loaded index itself holds, counted by the allocator.
        QFile f(llena + QStringLiteral("/.vexo/indice.json"));
        f.open(QIODevice::ReadOnly);
        QByteArray bytes = f.readAll();
        // uordblks is the heap space in use; the difference across leer is what the parsed index
        // holds. 12,000,000 B for 100,000 files shows as 120 B per file. The file is read before
        // the first reading.
        const size_t antes = mallinfo2().uordblks;
        const IndiceSync indice = IndiceSync::leer(bytes);
        const size_t despues = mallinfo2().uordblks;
        linea("índice leído, en memoria", QStringLiteral("%1 B por archivo (el archivo: %2 B por archivo)")
                                              .arg(double(despues - antes) / archivos, 0, 'f', 0).arg(double(bytes.size()) / archivos, 0, 'f', 0));
    }

    struct Cli {
        QString nombre, programa;
    };
    QList<Cli> clis{{QStringLiteral("vexo-cli"), QStringLiteral(VEXO_CLI_BIN)}};
    // The other build is put first, so it runs before the current one.
    if (const QString antes = qEnvironmentVariable("VEXO_BENCH_CLI_ANTES"); !antes.isEmpty())
        clis.prepend({QStringLiteral("antes: ") + antes, antes});
    for (const Cli &cli : clis) {
        QProcess ingreso;
        // Logs the CLI in, giving the password on stdin.
        ingreso.start(cli.programa, {QStringLiteral("--url-base"), sv.base, QStringLiteral("ingresar"), QStringLiteral("ana@vexo.test")});
        ingreso.write("vexo-demo-1\n");
        ingreso.closeWriteChannel();
        ingreso.waitForFinished(30000);
        const QString salida = dir.filePath(QStringLiteral("salida.txt"));
        auto correr = [&](const QString &raiz) {
            return medirProceso({cli.programa, QStringLiteral("--url-base"), sv.base, QStringLiteral("sincronizar"),
                                 QStringLiteral("--una-vez"), raiz},
                                salida);
        };
        // A first run on the full folder is not counted.
        correr(llena); // caches warm, the index file settled
        std::vector<double> rssVacia, rssLlena, sVacia, sLlena;
        // Empty and full runs take turns three times; one failure ends the whole part.
        for (int k = 0; k < 3; ++k) {
            const auto [rv, tv] = correr(vacia);
            const auto [rl, tl] = correr(llena);
            if (rv < 0 || rl < 0) {
                std::printf("   (%s: la sincronización falló)\n", qPrintable(cli.programa));
                return;
            }
            rssVacia.push_back(rv);
            rssLlena.push_back(rl);
            sVacia.push_back(tv);
            sLlena.push_back(tl);
        }
        const double v = mediana(rssVacia), l = mediana(rssLlena);
        std::printf("-- %s\n", qPrintable(cli.nombre));
        linea("carpeta vacía (base)", QStringLiteral("%1 MiB de RSS máximo, %2 s").arg(v / 1024, 0, 'f', 1).arg(mediana(sVacia), 0, 'f', 2));
        QFile f(salida);
        f.open(QIODevice::ReadOnly);
        // The output file holds the last run, which was the full folder; its last line is shown.
        const QString ultima = QString::fromUtf8(f.readAll()).trimmed().split(QLatin1Char('\n')).last();
        linea("carpeta llena", QStringLiteral("%1 MiB de RSS máximo, %2 s  «%3»").arg(l / 1024, 0, 'f', 1).arg(mediana(sLlena), 0, 'f', 2).arg(ultima));
        // The difference in KiB times 1024, per file: 60 MiB against 30 MiB over 100,000 files
        // gives 30,720 × 1024 / 100,000 ≈ 315 B.
        linea("bytes por archivo indexado", QStringLiteral("%1  (objetivo <= 300)").arg((l - v) * 1024 / archivos, 0, 'f', 0));
    }
#endif
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Set before any part runs, so every program spawned later inherits it too.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QStringList partes = app.arguments().mid(1);
    // With no arguments all five run in this order; names that match none of them are ignored.
    if (partes.isEmpty())
        partes = {QStringLiteral("recorrido"), QStringLiteral("primera"), QStringLiteral("indice"), QStringLiteral("reposo"),
                  QStringLiteral("memoria")};
    for (const QString &p : partes) {
        if (p == QLatin1String("recorrido"))
            recorrido();
        else if (p == QLatin1String("primera"))
            primera();
        else if (p == QLatin1String("indice"))
            indice();
        else if (p == QLatin1String("reposo"))
            reposo();
        else if (p == QLatin1String("memoria"))
            memoria();
    }
    return 0;
}
