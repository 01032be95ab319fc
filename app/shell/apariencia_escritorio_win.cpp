// Following the desktop on Windows: dark or light from the registry's app mode
// (AppsUseLightTheme), followed while the program runs through a watch on its
// key; reduced motion when the system's "show animations" setting is off. Over
// the Qt-free layer in platform/win/tema.h. Light with motion when unreadable.

#include "shell/apariencia.h"

#include "tema.h"

#include <QVariant>
#include <QWinEventNotifier>

void Apariencia::_aplicar(const QString &, const QString &, const QVariant &)
{
    setOscuro(!vexo::win::temaClaro().value_or(true));
    setMovimientoReducido(!vexo::win::animacionesActivas().value_or(true));
}

// The desktop portal's signal does not exist on Windows.
void Apariencia::_cambio(const QString &, const QString &, const QDBusVariant &) {}

QCoro::Task<> Apariencia::seguirEscritorio(std::chrono::milliseconds)
{
    // The registry answers at once, so the first frame already has the theme.
    _aplicar({}, {}, {});
    static vexo::win::VigilanteTema vigilante;
    if (!vigilante.evento())
        co_return;
    auto *aviso = new QWinEventNotifier(vigilante.evento(), this);
    connect(aviso, &QWinEventNotifier::activated, this, [this] {
        vigilante.rearmar();
        _aplicar({}, {}, {});
    });
    co_return;
}
