/*
 * Keeps one opener for the whole process, by default the desktop services call, which may be
 * swapped; addresses are checked before the opener is called.
 */
#include "files/abridor.h"

#include <QDesktopServices>

namespace {
Abridor &abridorActual()
{
    // Built on first use; instalarAbridor replaces this same object, so every later call reads it.
    static Abridor a = [](const QUrl &u) { return QDesktopServices::openUrl(u); };
    return a;
}
}

void instalarAbridor(Abridor abridor)
{
    abridorActual() = std::move(abridor);
}

bool esDireccionWeb(const QUrl &direccion)
{
    const QString esquema = direccion.scheme().toLower();
    return direccion.isValid() && (esquema == QLatin1String("http") || esquema == QLatin1String("https"))
        && !direccion.host().isEmpty();
}

bool abrirEnNavegador(const QUrl &direccion)
{
    if (!esDireccionWeb(direccion))
        return false;
    return abridorActual()(direccion);
}
