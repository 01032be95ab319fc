// Uploading a 1 GiB file to vexo-servicio on loopback: the client's throughput
// beside `curl -F` of the same file to the same service in the same run, and
// the peak resident memory of each (the file is streamed, never held whole).
//
//   bench_archivos_subida [--servicio RUTA] [--rondas N]
//
// Each upload runs in its own process (the client as this program with
// --cliente), so time and peak memory are measured alike for both. The 1 GiB
// file is written under /tmp and deleted at the end.

#include "platform/tarea.h"
#include "service/api.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// Declared for posix_spawn, which passes this process's environment on to each child it starts.
extern char **environ;

namespace {
// 2^30 bytes: the size of the test file and, in MiB (1024), the dividend of the MiB/s figures.
constexpr qint64 kTamano = qint64(1) << 30;

// The result of one run: wall time in seconds, peak RSS in MiB, exit status and everything the
// child wrote to stdout.
struct Medida {
    double segundos = 0;
    double rssMiB = 0;
    // Stays -1 when the spawn fails or the child dies by a signal; main also reads -1 as "no round
    // kept yet".
    int codigo = -1;
    QByteArray salida;
};

// The peak resident memory of a running process (its own, since its exec).
double rssPicoDe(pid_t pid)
{
    // VmHWM in /proc/<pid>/status is the process's resident high-water mark in kB; if the process
    // is already gone the file cannot be opened and 0 comes back.
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmHWM:   20480 kB" loses its tag, then its spaces, keeps "20480", and
    // divides it by 1024 to give 20.0 MiB.
    for (const QByteArray &l : f.readAll().split('\n')) {
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Runs a program to its end; wall time and its peak RSS, read from /proc while
// it runs (the rusage of a spawned child also counts the parent's pages it
// started from).
Medida ejecutar(const QStringList &args)
{
    // The 8-bit copies hold the bytes that argv points into, so they must live until posix_spawn
    // has run; argv takes its pointers only after every copy exists.
    std::vector<QByteArray> guardados;
    std::vector<char *> argv;
    for (const QString &a : args)
        guardados.push_back(a.toLocal8Bit());
    for (QByteArray &a : guardados)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // A non-blocking pipe lets the loop below take whatever output is waiting and go back to
    // sampling memory, instead of blocking until the child writes.
    int tubo[2];
    if (::pipe2(tubo, O_NONBLOCK) != 0)
        return {};
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // In the child, stdout becomes the write end and the read end is closed.
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);

    Medida m;
    QElapsedTimer reloj;
    reloj.start();
    pid_t pid = 0;
    const int r = posix_spawn(&pid, argv[0], &acciones, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    if (r != 0) {
        ::close(tubo[0]);
        return m;
    }
    int estado = 0;
    while (true) {
        char bufer[4096];
        ssize_t n;
        // Stops on 0 (EOF) or on -1, which is what a non-blocking read returns when the pipe is
        // empty for now.
        while ((n = ::read(tubo[0], bufer, sizeof bufer)) > 0)
            m.salida.append(bufer, n);
        // Sampled every 2 ms while the child still has a /proc entry; growth after the last sample
        // is lost, which is why main also uses the peak the client prints.
        m.rssMiB = std::max(m.rssMiB, rssPicoDe(pid));
        // WNOHANG returns 0 while the child runs and its pid once it has been reaped.
        if (::waitpid(pid, &estado, WNOHANG) == pid)
            break;
        ::usleep(2000);
    }
    // The time includes up to one 2 ms sleep between the exit and the poll that sees it.
    m.segundos = reloj.nsecsElapsed() / 1e9;
    char bufer[4096];
    ssize_t n;
    // Takes the output written between the last read and the exit.
    while ((n = ::read(tubo[0], bufer, sizeof bufer)) > 0)
        m.salida.append(bufer, n);
    ::close(tubo[0]);
    // A signal death counts as -1, the same as a failed spawn.
    m.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    return m;
}

// The same VmHWM parsing, for this process; the client prints it as its last line.
double rssPicoPropioMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &l : f.readAll().split('\n')) {
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Client side, in its own process: one upload with the service client.
int cliente(const QString &base, const QString &token, const QString &ruta)
{
    // The token main received from its login is put in the memory store before the Api is
    // installed, so cargarSesion can run against it.
    auto almacen = std::make_shared<AlmacenMemoria>();
    almacen->datos.insert(QStringLiteral("token"), token);
    Api::instalar(new Api(base, almacen));
    int codigo = 1;
    // The coroutine takes ruta by value and codigo by pointer as parameters, not captures, so both
    // sit in the coroutine frame; codigo points at a local that outlives exec().
    lanzar([](QString ruta, int *codigo) -> QCoro::Task<> {
        try {
            co_await Api::i().cargarSesion();
            const QString id = co_await Api::i().subirRuta(std::nullopt, ruta, QStringLiteral("vexo.bin"));
            std::printf("%s\n", qPrintable(id));
            *codigo = 0;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "fallo: %s\n", e.what());
        }
        // Ends the event loop on either path: 0 after a successful upload, 1 after an exception.
        QCoreApplication::exit(*codigo);
    }(ruta, &codigo));
    const int r = QCoreApplication::exec();
    // Printed after the loop ends, so the peak covers the whole upload.
    std::printf("rss %.1f\n", rssPicoPropioMiB());
    return r;
}

// Writes 128 chunks of 8 MiB (2^30 / 2^23), each filled with pseudo-random words from a fixed
// seed, so every run uploads the same bytes.
bool escribirArchivo(const QString &ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Left uninitialized because fillRange overwrites all 2,097,152 words of every chunk.
    QByteArray trozo(8 << 20, Qt::Uninitialized);
    auto *palabras = reinterpret_cast<quint32 *>(trozo.data());
    QRandomGenerator azar(20261216);
    for (qint64 escrito = 0; escrito < kTamano; escrito += trozo.size()) {
        azar.fillRange(palabras, trozo.size() / 4);
        if (f.write(trozo) != trozo.size())
            return false;
    }
    return f.flush();
}

// Runs curl with a 60 s limit and returns its stdout whatever the exit status; callers check the
// content instead.
QByteArray pedir(const QStringList &curl)
{
    QProcess p;
    p.start(QStringLiteral("curl"), curl);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // Child mode, started from the loop below as: program --cliente base token ruta.
    if (args.value(1) == QLatin1String("--cliente"))
        return cliente(args.value(2), args.value(3), args.value(4));

    QString servicioBin;
#ifdef VEXO_SERVICIO_BIN
    // The build can supply the service path; --servicio overrides it.
    servicioBin = QStringLiteral(VEXO_SERVICIO_BIN);
#endif
    int rondas = 2;
    // k + 1 < size makes sure each flag has a value; "--rondas 0" or a value that is not a number
    // gives toInt 0, so at least one round runs.
    for (int k = 1; k + 1 < args.size(); ++k) {
        if (args.at(k) == QLatin1String("--servicio"))
            servicioBin = args.at(k + 1);
        if (args.at(k) == QLatin1String("--rondas"))
            rondas = std::max(1, args.at(k + 1).toInt());
    }

    QTemporaryDir datos;
    QProcess servicio;
    // Port 0 lets the service pick its own port, which it announces in its output.
    servicio.start(servicioBin, {QStringLiteral("--datos"), datos.path(), QStringLiteral("--puerto"), QStringLiteral("0"),
                                 QStringLiteral("--demo")});
    QString base;
    const QRegularExpression escucha(QStringLiteral("escuchando en (http://127\\.0\\.0\\.1:\\d+)"));
    QByteArray arranque;
    // Waits at most 150 × 200 ms = 30 s and stops early when the address shows or the service
    // exits; output is collected in full because the line can arrive in pieces.
    for (int k = 0; k < 150 && base.isEmpty() && servicio.state() != QProcess::NotRunning; ++k) {
        servicio.waitForReadyRead(200);
        arranque += servicio.readAllStandardOutput();
        const auto m = escucha.match(QString::fromUtf8(arranque));
        if (m.hasMatch())
            base = m.captured(1);
    }
    if (base.isEmpty()) {
        std::fprintf(stderr, "vexo-servicio no arrancó (%s)\n", qPrintable(servicioBin));
        servicio.kill();
        servicio.waitForFinished(5000);
        return 1;
    }

    // Logs in as the demo user through curl; if curl fails or the reply is not JSON, the token is
    // empty and the run stops.
    const QJsonObject ingreso = QJsonDocument::fromJson(pedir(
        {QStringLiteral("-s"), QStringLiteral("-H"), QStringLiteral("Content-Type: application/json"), QStringLiteral("-d"),
         QStringLiteral(R"({"username":"ana@vexo.test","password":"vexo-demo-1"})"), base + QStringLiteral("/api/auth/login")}))
                                   .object();
    const QString token = ingreso.value(QStringLiteral("token")).toString();
    if (token.isEmpty()) {
        std::fprintf(stderr, "no se pudo entrar como ana\n");
        servicio.kill();
        servicio.waitForFinished(5000);
        return 1;
    }

    const QString ruta = QDir::tempPath() + QStringLiteral("/vexo-bench-1gib.bin");
    std::printf("Escribiendo %s (1 GiB)...\n", qPrintable(ruta));
    std::fflush(stdout);
    if (!escribirArchivo(ruta)) {
        QFile::remove(ruta);
        std::fprintf(stderr, "no se pudo escribir el archivo de prueba\n");
        servicio.kill();
        servicio.waitForFinished(5000);
        return 1;
    }

    // Each round deletes its two uploads, so the 1 GiB copies do not pile up in the service's
    // storage across rounds.
    auto borrar = [&](const QString &id) {
        pedir({QStringLiteral("-s"), QStringLiteral("-X"), QStringLiteral("DELETE"), QStringLiteral("-H"),
               QStringLiteral("Authorization: Bearer ") + token, QStringLiteral("--data-urlencode"),
               QStringLiteral("id=") + id, base + QStringLiteral("/api/files")});
    };

    Medida mejorVexo, mejorCurl;
    bool ok = true;
    // Stops after the first round in which an upload fails.
    for (int r = 0; r < rondas && ok; ++r) {
        // The client is this same binary in --cliente mode and goes through ejecutar exactly as
        // curl does.
        Medida v = ejecutar({QCoreApplication::applicationFilePath(), QStringLiteral("--cliente"), base, token, ruta});
        const QStringList lineasV = QString::fromUtf8(v.salida).split('\n', Qt::SkipEmptyParts);
        const QString idV = lineasV.value(0).trimmed();
        // The client also reports its own peak at its very end.
        v.rssMiB = std::max(v.rssMiB, lineasV.value(1).section(' ', 1).toDouble());
        // curl sends the same file as multipart form data under another file name; the service
        // answers with JSON carrying an "id".
        Medida c = ejecutar({QStringLiteral("/usr/bin/curl"), QStringLiteral("-s"), QStringLiteral("-H"),
                             QStringLiteral("Authorization: Bearer ") + token, QStringLiteral("-F"),
                             QStringLiteral("file=@") + ruta + QStringLiteral(";filename=curl.bin"),
                             base + QStringLiteral("/api/files/upload")});
        const QString idC = QJsonDocument::fromJson(c.salida).object().value(QStringLiteral("id")).toString();
        // A failed round is still printed and its uploads deleted before the loop ends.
        if (v.codigo != 0 || idV.isEmpty() || c.codigo != 0 || idC.isEmpty()) {
            std::fprintf(stderr, "una subida falló: vexo %d «%s», curl %d «%s»\n", v.codigo, v.salida.constData(), c.codigo,
                         c.salida.constData());
            ok = false;
        }
        std::printf("ronda %d: vexo %.2f s (%.1f MiB RSS), curl %.2f s (%.1f MiB RSS)\n", r + 1, v.segundos, v.rssMiB,
                    c.segundos, c.rssMiB);
        std::fflush(stdout);
        if (!idV.isEmpty())
            borrar(idV);
        if (!idC.isEmpty())
            borrar(idC);
        // Because codigo starts at -1, the first round is always kept; after that the faster one
        // is.
        if (mejorVexo.codigo != 0 || v.segundos < mejorVexo.segundos)
            mejorVexo = v;
        if (mejorCurl.codigo != 0 || c.segundos < mejorCurl.segundos)
            mejorCurl = c;
    }
    // The test file is deleted and the service stopped before the result is checked, so both
    // happen even after a failure.
    QFile::remove(ruta);
    servicio.terminate();
    servicio.waitForFinished(5000);
    if (!ok)
        return 1;

    // 1024 MiB; for example 4 s gives 256 MiB/s.
    const double mib = double(kTamano) / (1 << 20);
    std::printf("\nSubida de 1 GiB a vexo-servicio por loopback (mejor de %d)\n", rondas);
    std::printf("%-18s %10s %10s %12s\n", "", "tiempo", "MiB/s", "RSS pico");
    std::printf("%-18s %8.2f s %10.1f %8.1f MiB\n", "vexo (subirRuta)", mejorVexo.segundos, mib / mejorVexo.segundos,
                mejorVexo.rssMiB);
    std::printf("%-18s %8.2f s %10.1f %8.1f MiB\n", "curl -F", mejorCurl.segundos, mib / mejorCurl.segundos, mejorCurl.rssMiB);
    // curl's time over vexo's time equals vexo's throughput over curl's: vexo 5 s against curl 4 s
    // gives 0.80.
    std::printf("razón de caudal vexo/curl: %.2f (meta >= 0.80); RSS pico de vexo: %.1f MiB (meta < 100 MB)\n",
                mejorCurl.segundos / mejorVexo.segundos, mejorVexo.rssMiB);
    return 0;
}
