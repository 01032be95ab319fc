#pragma once
// SIGINT and SIGTERM end vexo-cli within a few seconds whatever it is doing.
//
// On the first signal every service request in flight is aborted and no new
// one is sent, so a command waiting on a silent service resumes at once with a
// connection failure; commands with work to wind down (the folder sync saving
// its index) hear it through `pedida`. The command's failure is then not
// reported as such: the process ends with 128 + the signal's number (130 for
// SIGINT, 143 for SIGTERM). A command still running kGraciaMs after the signal
// is ended from the event loop, and a second signal ends the process at once.

#include <QObject>

class Interrupcion : public QObject {
    Q_OBJECT
public:
    static constexpr int kGraciaMs = 3000;

    // Installs the handlers; called once, before any command starts.
    static void instalar();
    static Interrupcion &i();

    // The signal received, 0 while none came.
    static int senal();
    // The exit code that says which signal ended the command.
    static int codigoSalida() { return 128 + senal(); }

Q_SIGNALS:
    // A signal came: wind down and return.
    void pedida();

private:
    void _atender();
};
