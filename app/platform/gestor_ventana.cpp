/*
 * Forwards each window request to the host's Anfitrion. The instance that i() creates on demand
 * has no host, so all its requests do nothing and esVisible is false.
 */
#include "platform/gestor_ventana.h"
#include "platform/anfitrion.h"

namespace {
GestorVentana *gGestor = nullptr;
}

GestorVentana::GestorVentana(Anfitrion *anfitrion, QObject *parent) : QObject(parent), _anfitrion(anfitrion)
{
    if (_anfitrion)
        _anfitrion->alPedirCierre([](void *yo) { Q_EMIT static_cast<GestorVentana *>(yo)->cierreSolicitado(); }, this);
}

GestorVentana &GestorVentana::i()
{
    if (!gGestor)
        gGestor = new GestorVentana;
    return *gGestor;
}

void GestorVentana::instalar(GestorVentana *g)
{
    // Only the pointer that i() returns changes; the previous instance is not deleted here.
    gGestor = g;
}

void GestorVentana::prevenirCierre(bool prevenir)
{
    if (_anfitrion)
        _anfitrion->prevenirCierre(prevenir);
}

void GestorVentana::mostrar()
{
    if (_anfitrion)
        _anfitrion->mostrar();
}

void GestorVentana::ocultar()
{
    if (_anfitrion)
        _anfitrion->ocultar();
}

void GestorVentana::enfocar()
{
    if (_anfitrion)
        _anfitrion->enfocar();
}

bool GestorVentana::esVisible() const
{
    return _anfitrion && _anfitrion->esVisible();
}

void GestorVentana::destruir()
{
    if (_anfitrion)
        _anfitrion->destruir();
}
