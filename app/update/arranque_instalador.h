#pragma once
// Starting a downloaded installer: a separate program, started detached so it
// outlives this one, given the updater's four arguments. One implementation per
// platform; the updater reaches it through a std::function so tests can see the
// program and its arguments instead of starting anything.

#include <QString>
#include <QStringList>

// Starts `programa` with `argumentos` and returns once it has started (not when
// it ends). Throws FalloArchivo when it cannot be started.
void arrancarInstalador(const QString &programa, const QStringList &argumentos);
