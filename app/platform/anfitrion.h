#pragma once
// What the host program offers the application logic: its window with the UI
// engine, and the window-manager facility. Plain C++ so the host need not link
// the logic library; the host implements it and hands it to vexo_iniciar().

class QQuickView;

class Anfitrion {
public:
    virtual ~Anfitrion() = default;
    virtual QQuickView *vista() = 0;

    // Window manager facility.
    virtual void prevenirCierre(bool prevenir) = 0;
    virtual void alPedirCierre(void (*funcion)(void *), void *datos) = 0;
    virtual void mostrar() = 0;
    virtual void ocultar() = 0;
    virtual void enfocar() = 0;
    virtual bool esVisible() = 0;
    virtual void destruir() = 0;

    // The first screen is in place; the host shows the window unless it runs hidden.
    virtual void primeraPantallaLista() = 0;
};

// Entry of the logic library: receives the host and the arguments after the
// program name. Returns 0 when the logic started.
extern "C" int vexo_iniciar(Anfitrion *anfitrion, int argc, char **argv);
using VexoIniciarFn = int (*)(Anfitrion *, int, char **);
