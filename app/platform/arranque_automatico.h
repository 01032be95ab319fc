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

    // The command the entry runs, e.g. "vexo --oculta" (already in the quoting
    // of the Exec key).
    void habilitar(const QString &orden);
    bool habilitada() const { return !_orden.isEmpty(); }

    // Writes the entry unless one the person changed is there. Never throws;
    // false when it could not be written or was left alone.
    bool poner();
    // Removes the entry if it is ours and unchanged.
    bool quitar();

    Estado estado() const;
    static QString ruta();
    static QString contenido(const QString &orden);
    // The Exec value that starts `programa` hidden: "vexo --oculta" when that
    // program is the vexo found on the PATH, else its quoted absolute path.
    static QString ordenPara(const QString &programa);

private:
    QString _orden;
};
