// Instancia on Windows: the named mutex "VexoInstancia" and the window search
// of the Qt-free layer (platform/win/instancia_unica.h). A second start
// restores and raises the first instance's window itself and posts it a
// message, which the first instance turns into mostrarPedido() so that Qt's
// own state of the window follows.

#include "instancia.h"

#include "instancia_unica.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWindow>

namespace {
class AvisoMostrar : public QAbstractNativeEventFilter {
public:
    explicit AvisoMostrar(Instancia *instancia) : _instancia(instancia) {}
    bool nativeEventFilter(const QByteArray &tipo, void *mensaje, qintptr *) override
    {
        if (tipo == "windows_generic_MSG" && static_cast<MSG *>(mensaje)->message == vexo::win::mensajeMostrar())
            Q_EMIT _instancia->mostrarPedido();
        return false;
    }

private:
    Instancia *_instancia;
};
}

Instancia::Instancia() {}

bool Instancia::primera()
{
    if (!vexo::win::primeraInstancia(L"VexoInstancia")) {
        if (HWND ventana = vexo::win::buscarVentana(L"Vexo"))
            vexo::win::traerAlFrente(ventana);
        return false;
    }
    static AvisoMostrar aviso(this);
    QCoreApplication::instance()->installNativeEventFilter(&aviso);
    return true;
}

void Instancia::ventanaCreada(QWindow *ventana)
{
    vexo::win::marcarVentana(reinterpret_cast<HWND>(ventana->winId()));
}
