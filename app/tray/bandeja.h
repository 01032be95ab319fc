#pragma once
// The program's life in the tray. Bandeja owns the tray icon and takes over the
// window's close button: closing hides the window (and lets a waiting update
// install), "Abrir Vexo" brings it back, "Salir de Vexo" ends the program. The
// menu's first line follows the folder sync's status text; it is rebuilt
// whole whenever that text changes, the sync is switched on or off, or an
// update becomes ready or is withdrawn.
//
// A desktop without a tray area would leave a hidden program nobody can reach,
// so there closing the window quits as "Salir de Vexo" does; the icon appears
// as soon as a tray area does.

#include "tray/icono_bandeja.h"

#include <QMetaObject>
#include <QObject>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class Actualizador;
class GestorVentana;

// What the menu shows.
struct EstadoMenu {
    bool syncActiva = false;
    QString situacion;                    // the engine's status text
    std::optional<QString> versionNovedad; // an update waiting to be installed
    QString host;                         // host of the service base URL
};

class Bandeja : public QObject {
    Q_OBJECT
public:
    Bandeja(IconoBandeja *icono, GestorVentana *gestor, Actualizador *actualizador, QObject *parent = nullptr);
    // The process-wide one, on Qt's tray icon and the host's window.
    static Bandeja &i();

    // The nine rows (eight without a waiting update) for a state.
    static QList<EntradaMenu> menu(const EstadoMenu &estado);
    EstadoMenu estado() const;

    // Takes over the close button, shows the icon and its menu.
    QCoro::Task<> iniciar();
    QCoro::Task<> actualizarMenu();
    void onTrayMenuItemClick(const QString &clave);
    QCoro::Task<> onWindowClose();
    QCoro::Task<> mostrarVentana();
    // Stops the sync, removes the icon, lets the window close and ends the program.
    QCoro::Task<> _salir();

    // Seams: ending the program, and opening an address with the system.
    std::function<void(int)> terminar;
    std::function<bool(const QUrl &)> abrir;

private:
    void _seguirSync();

    IconoBandeja *_icono;
    GestorVentana *_gestor;
    Actualizador *_act;
    QMetaObject::Connection _situacion;
    bool _iniciada = false;
};
