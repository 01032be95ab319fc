// Loaded with LD_PRELOAD into the program being measured (vexo or the bare
// window): at the first frame the scene graph of any Qt Quick window hands to
// the screen, it prints "primer-cuadro <nanoseconds since the epoch> <CPU
// microseconds the process has used>" and ends the process at once (the CPU
// time is the steadier figure on a machine shared with other work). The programs themselves carry no measuring code.
// VEXO_BENCH_CAPTURA=file.png also saves that window's picture before ending,
// to check which screen the first frame showed.
#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {
std::atomic<bool> gVisto{false};

long long ahoraNs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Runs on whichever thread renders (the render thread under GL).
void alPrimerCuadro(QQuickWindow *ventana)
{
    if (gVisto.exchange(true))
        return;
    const long long t = ahoraNs();
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    const long long cpu = (long long)(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) * 1000000LL + uso.ru_utime.tv_usec
                          + uso.ru_stime.tv_usec;
    std::printf("primer-cuadro %lld %lld\n", t, cpu);
    std::fflush(stdout);
    const QByteArray captura = qgetenv("VEXO_BENCH_CAPTURA");
    if (captura.isEmpty())
        _exit(0);
    QPointer<QQuickWindow> v(ventana);
    QMetaObject::invokeMethod(
        qApp,
        [v, captura] {
            if (v)
                v->grabWindow().save(QString::fromLocal8Bit(captura));
            _exit(0);
        },
        Qt::QueuedConnection);
}

// Sees the events of every object until a Qt Quick window turns up.
class Vigia : public QObject {
public:
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        if (auto *ventana = qobject_cast<QQuickWindow *>(objeto); ventana && !_vigiladas.contains(ventana)) {
            _vigiladas.append(ventana);
            QObject::connect(ventana, &QQuickWindow::frameSwapped, ventana,
                             [ventana] { alPrimerCuadro(ventana); }, Qt::DirectConnection);
        }
        return QObject::eventFilter(objeto, evento);
    }

private:
    QList<QObject *> _vigiladas;
};

void instalar()
{
    QCoreApplication::instance()->installEventFilter(new Vigia);
}
}

Q_COREAPP_STARTUP_FUNCTION(instalar)
