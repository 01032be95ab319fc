#pragma once
// The top-level window: a QQuickView whose engine runs the application logic,
// created hidden, and the window-manager facility offered to the logic.

#include "platform/anfitrion.h"

#include <QObject>
#include <QQuickView>

class Ventana : public QObject, public Anfitrion {
    Q_OBJECT
public:
    explicit Ventana(bool oculta);

    // Title, origin and size in logical pixels (Qt scales them to the monitor).
    // False when the window could not be created.
    bool crear(const QString &titulo, QPoint origen, QSize tamano);

    QQuickView *vista() override { return &_vista; }
    void prevenirCierre(bool prevenir) override { _prevenir = prevenir; }
    void alPedirCierre(void (*funcion)(void *), void *datos) override
    {
        _alCerrar = funcion;
        _datosCerrar = datos;
    }
    void mostrar() override;
    void ocultar() override { _vista.hide(); }
    void enfocar() override;
    bool esVisible() override { return _vista.isVisible(); }
    void destruir() override;
    void primeraPantallaLista() override;

    // A second start asked to see the window.
    void traerAlFrente();

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    QQuickView _vista;
    bool _oculta;
    bool _prevenir = false;
    void (*_alCerrar)(void *) = nullptr;
    void *_datosCerrar = nullptr;
};
