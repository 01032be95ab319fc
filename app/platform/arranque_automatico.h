#pragma once
// The per-user log-in start of the desktop program: while the folder sync is
// on, $XDG_CONFIG_HOME/autostart/vexo.desktop (~/.config when unset) starts
// "vexo --oculta" when the person logs in, so the sync resumes without a window.
//
// The sync switches it on (activarSincronizacion) and off (switching the sync
// off, signing out). The entry carries a fingerprint of its own text: an entry
// whose text no longer matches (the person edited it, disabled it with
// Hidden=true or their desktop's start-up settings, or it is not ours) is never
// rewritten nor removed.
//
// It does nothing until the desktop program turns it on with habilitar():
// vexo-cli and tests that switch the sync on leave the person's log-in alone.

#include <QString>

class ArranqueAutomatico {
public:
    enum class Estado { Ausente, Propia, Ajena };

    static ArranqueAutomatico &i();

    // The program the entry starts hidden: "vexo" or an absolute path.
    void habilitar(const QString &programa);
    bool habilitada() const { return !_programa.isEmpty(); }

    // Writes the entry unless one the person changed is there. Never throws;
    // false when it could not be written or was left alone.
    bool poner();
    // Removes the entry if it is ours and unchanged.
    bool quitar();

    Estado estado() const;
    static QString ruta();
    // The entry's text. TryExec names the program too, so once Vexo is
    // uninstalled a leftover entry is skipped by the session.
    static QString contenido(const QString &programa);
    // "vexo" when `ejecutable` is the vexo found on the PATH, else `ejecutable`.
    static QString programaPara(const QString &ejecutable);
    // The Exec value that starts `programa` hidden, e.g. vexo --oculta.
    static QString orden(const QString &programa);

private:
    QString _programa;
};
