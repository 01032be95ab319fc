#include "interrupcion.h"
#include "ordenes.h"
#include "service/api.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t gSenal = 0;
int gTubo[2] = {-1, -1};
pthread_t gPrincipal;

void alRecibir(int senal)
{
    // Delivered to another thread: the main thread takes it, so that a read
    // blocking there (the password prompt) is interrupted as well.
    if (!pthread_equal(pthread_self(), gPrincipal)) {
        ::pthread_kill(gPrincipal, senal);
        return;
    }
    // A second signal exits at once with the code of the first signal, so SIGINT followed by
    // SIGTERM gives 130.
    if (gSenal != 0)
        ::_exit(128 + gSenal);
    gSenal = senal;
    const char c = 1;
    // The handler only records the signal and writes a byte; everything else happens in the event
    // loop, when the notifier fires.
    [[maybe_unused]] const ssize_t n = ::write(gTubo[1], &c, 1);
}
}

Interrupcion &Interrupcion::i()
{
    static Interrupcion unica;
    return unica;
}

int Interrupcion::senal()
{
    return gSenal;
}

void Interrupcion::instalar()
{
    gPrincipal = ::pthread_self();
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gTubo) != 0)
        return;
    auto *aviso = new QSocketNotifier(gTubo[0], QSocketNotifier::Read, &i());
    connect(aviso, &QSocketNotifier::activated, &i(), [aviso] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(gTubo[0], &c, 1);
        aviso->setEnabled(false);
        i()._atender();
    });
    // Without SA_RESTART, so that a blocking read returns.
    struct sigaction sa {};
    sa.sa_handler = alRecibir;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

void Interrupcion::_atender()
{
    Q_EMIT pedida();
    Api::i().cortarTodo();
    QTimer::singleShot(kGraciaMs, this, [] {
        errores() << "Interrumpido.\n";
        errores().flush();
        salida().flush();
        QCoreApplication::exit(codigoSalida());
    });
}
