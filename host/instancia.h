#pragma once
// One instance per user: a lock file marks the running instance (a lock left
// by a crashed process is taken over), and a local socket lets a second start
// ask the first to show its window. On Windows (instancia_win.cpp) the named
// mutex "VexoInstancia" marks it and a second start finds the window itself.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

class Instancia : public QObject {
    Q_OBJECT
public:
    Instancia();
    // True when this process is the first instance; otherwise the first one was
    // asked to show its window (when it could be reached).
    bool primera();

    // The first instance's window, once created (Windows marks it for the search).
    void ventanaCreada(class QWindow *ventana);

Q_SIGNALS:
    void mostrarPedido();

private:
    QString _nombre;
    std::unique_ptr<QLockFile> _candado;
    QLocalServer _servidor;
};
