// Downloading a 250 MiB installer the way the updater does (streamed to disk,
// then hashed as a stream), from vexo-servicio on loopback. Prints the time,
// the peak resident memory of this process during the download beside its
// resident memory just before it, and curl's peak fetching the same file.
//
//   bench_descarga [--servicio RUTA] [--mib N]
//
// The installer is published with `vexo-servicio publicar` in a temporary data
// folder; everything is deleted at the end.

#include "update/actualizador.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

extern char **environ;

namespace {

// Returns a /proc/self/status field in MiB: it takes the first token after the field name, which
// is in kB, and divides it by 1024, so "VmRSS:   20480 kB" gives 20.0. It returns 0 if the file
// can't be opened or no line starts with the field.
double memoria(const char *campo)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith(campo))
            return l.mid(qstrlen(campo)).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Resets this process's peak resident memory, so VmHWM tells the download's peak.
void reiniciarPico()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// curl fetching `url` to a file; its peak resident memory in MiB and its time.
std::pair<double, double> conCurl(const QByteArray &url, const QByteArray &destino)
{
    const char *argv[] = {"curl", "-sS", "-o", destino.constData(), url.constData(), nullptr};
    QElapsedTimer reloj;
    reloj.start();
    pid_t pid = 0;
    // posix_spawnp looks curl up in PATH; if curl can't be started, both figures are 0.
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
        return {0, 0};
    // Its own peak since its exec, read while it runs.
    double pico = 0;
    int estado = 0;
    // Polls every 10 ms until waitpid reaps curl. The peak is therefore the largest VmHWM seen in
    // those samples, and the time includes up to one polling interval after curl ends.
    while (waitpid(pid, &estado, WNOHANG) == 0) {
        QFile f(QStringLiteral("/proc/%1/status").arg(pid));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &l : f.readAll().split('\n'))
                if (l.startsWith("VmHWM:"))
                    pico = qMax(pico, l.mid(6).trimmed().split(' ').first().toDouble() / 1024.0);
        usleep(10000);
    }
    return {pico, reloj.elapsed() / 1000.0};
}

QCoro::Task<int> medir(QString servicio, qint64 mib)
{
    QTemporaryDir tmp;
    const QString datos = tmp.filePath(QStringLiteral("datos"));
    const QString origen = tmp.filePath(QStringLiteral("instalador.bin"));
    {
        QFile f(origen);
        if (!f.open(QIODevice::WriteOnly))
            co_return 1;
        // In each 1 MiB block, the first byte of every 4096-byte page is set to the block number
        // plus the page index, wrapping within a char, so the blocks differ from one another: in
        // block 2, the page at offset 8192 gets 4.
        QByteArray bloque(1 << 20, '\0');
        for (qint64 k = 0; k < mib; ++k) {
            for (int j = 0; j < bloque.size(); j += 4096)
                bloque[j] = char(k + j / 4096);
            f.write(bloque);
        }
    }

    QProcess srv;
    srv.start(servicio, {QStringLiteral("--datos"), datos, QStringLiteral("--puerto"), QStringLiteral("0"), QStringLiteral("--demo")});
    QString base;
    const QRegularExpression re(QStringLiteral("escuchando en (http://127\\.0\\.0\\.1:\\d+)"));
    QByteArray salida;
    // Waits for up to 100 reads of 200 ms each for the service to print its loopback address. The
    // output is accumulated because the line may arrive in pieces.
    for (int k = 0; k < 100 && base.isEmpty(); ++k) {
        srv.waitForReadyRead(200);
        salida += srv.readAllStandardOutput();
        base = re.match(QString::fromUtf8(salida)).captured(1);
    }
    if (base.isEmpty()) {
        std::fprintf(stderr, "vexo-servicio no arrancó\n");
        co_return 1;
    }
    // Publishing runs to completion before the manifest it writes is read; a nonzero exit ends the
    // benchmark with 1.
    if (QProcess::execute(servicio, {QStringLiteral("--datos"), datos, QStringLiteral("publicar"), QStringLiteral("9"),
                                     QStringLiteral("1.2"), origen, QStringLiteral("--base"), base})
        != 0)
        co_return 1;
    QFile manifiesto(datos + QStringLiteral("/descargas/version.json"));
    QFile firma(datos + QStringLiteral("/descargas/version.json.sig"));
    manifiesto.open(QIODevice::ReadOnly);
    firma.open(QIODevice::ReadOnly);
    AjustesActualizacion ajustes = AjustesActualizacion::delPrograma();
    // The program's settings are used, with the base replaced by the address the service printed.
    ajustes.base = base;
    const auto novedad = Novedad::leer(manifiesto.readAll(), QString::fromUtf8(firma.readAll()), ajustes);
    if (!novedad) {
        std::fprintf(stderr, "el manifiesto publicado no verifica\n");
        co_return 1;
    }

    // Resident memory is read before the peak is reset. The peak read after the download then
    // starts from this value, and the difference is what the download added.
    const double antes = memoria("VmRSS:");
    reiniciarPico();
    QElapsedTimer reloj;
    reloj.start();
    const auto archivo = co_await Actualizador::descargar(*novedad, tmp.filePath(QStringLiteral("Vexo-9.exe")));
    const double segundos = reloj.elapsed() / 1000.0;
    const double pico = memoria("VmHWM:");
    if (!archivo) {
        std::fprintf(stderr, "la descarga no verificó\n");
        co_return 1;
    }
    reloj.restart();
    // Hashing is run again on its own so it can be timed alone; its result is not checked.
    co_await Actualizador::_integro(*novedad, *archivo);
    const double segHuella = reloj.elapsed() / 1000.0;
    const auto [picoCurl, segCurl] = conCurl((novedad->url + QStringLiteral("?c=9")).toUtf8(),
                                             tmp.filePath(QStringLiteral("curl.bin")).toUtf8());

    std::printf("descarga de %lld MiB desde vexo-servicio (127.0.0.1), verificada con SHA-256\n", static_cast<long long>(mib));
    std::printf("  vexo (descargar + _integro): %6.2f s  %7.1f MiB/s  memoria residente: %.1f MiB antes, pico %.1f MiB (+%.1f)\n",
                segundos, mib / segundos, antes, pico, pico - antes);
    std::printf("  de ello, SHA-256 del archivo en disco (_integro): %.2f s\n", segHuella);
    std::printf("  curl -o (mismo archivo):     %6.2f s  %7.1f MiB/s  memoria residente pico %.1f MiB\n", segCurl,
                mib / segCurl, picoCurl);
    // 60e6 bytes divided by 1048576 is 57.2 MiB.
    std::printf("  límite: 60 MB (%.1f MiB) de memoria residente\n", 60e6 / 1048576.0);
    // Stops the service and waits up to 3 s for it to exit, before the temporary folder is removed
    // on return.
    srv.terminate();
    srv.waitForFinished(3000);
    co_return 0;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString servicio;
#ifdef VEXO_SERVICIO_BIN
    servicio = QStringLiteral(VEXO_SERVICIO_BIN);
#endif
    qint64 mib = 250;
    const QStringList args = app.arguments();
    // Options are read in pairs. A trailing option without a value and any other argument are
    // ignored, and a non-numeric --mib value becomes 0.
    for (int k = 1; k + 1 < args.size(); ++k) {
        if (args[k] == QLatin1String("--servicio"))
            servicio = args[k + 1];
        else if (args[k] == QLatin1String("--mib"))
            mib = args[k + 1].toLongLong();
    }
    int codigo = 1;
    // waitFor runs the event loop until the task ends. The values are passed as coroutine
    // parameters so they live in its frame, and the result reaches codigo by reference.
    QCoro::waitFor([](QString s, qint64 m, int &c) -> QCoro::Task<> { c = co_await medir(s, m); }(servicio, mib, codigo));
    return codigo;
}
