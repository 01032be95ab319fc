/*
 * Wraps a QQuickView as the host's window. The window is created hidden and is shown when the
 * first screen is ready, unless the process started hidden. A close request can be held back and
 * passed to the logic's callback instead. Destroying the window also quits the Qt event loop.
 */
#include "ventana.h"

#include <QCoreApplication>
#include <QGuiApplication>

Ventana::Ventana(bool oculta) : _oculta(oculta)
{
    _vista.installEventFilter(this);
}

bool Ventana::crear(const QString &titulo, QPoint origen, QSize tamano)
{
    // The logic gives the window its theme's colour before showing it.
    _vista.setTitle(titulo);
    _vista.setPosition(origen);
    _vista.resize(tamano);
    _vista.create();
    return _vista.handle() != nullptr;
}

void Ventana::mostrar()
{
    if (_vista.windowStates() & Qt::WindowMinimized)
        _vista.showNormal();
    else
        _vista.show();
}

void Ventana::enfocar()
{
    _vista.raise();
    _vista.requestActivate();
}

void Ventana::traerAlFrente()
{
    mostrar();
    enfocar();
}

void Ventana::destruir()
{
    _vista.hide();
    _vista.destroy();
    QCoreApplication::quit();
}

void Ventana::primeraPantallaLista()
{
    if (!_oculta)
        _vista.show();
}

bool Ventana::eventFilter(QObject *objeto, QEvent *evento)
{
    // While closing is prevented, the close is ignored and only the callback runs, so the window
    // stays open.
    if (objeto == &_vista && evento->type() == QEvent::Close) {
        if (_prevenir) {
            evento->ignore();
            if (_alCerrar)
                _alCerrar(_datosCerrar);
            return true;
        }
    }
    return QObject::eventFilter(objeto, evento);
}
