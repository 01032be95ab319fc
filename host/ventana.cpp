#include "ventana.h"

#include <QCoreApplication>
#include <QGuiApplication>

Ventana::Ventana(bool oculta) : _oculta(oculta)
{
    _vista.installEventFilter(this);
}

void Ventana::crear(const QString &titulo, QPoint origen, QSize tamano)
{
    _vista.setTitle(titulo);
    _vista.setColor(QColor(0xF5, 0xF8, 0xFF));
    _vista.setPosition(origen);
    _vista.resize(tamano);
    _vista.create();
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
