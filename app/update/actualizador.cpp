#include "update/actualizador.h"

#include <QQmlEngine>

namespace {
Actualizador *gAct = nullptr;
}

Actualizador::Actualizador(QObject *parent) : QObject(parent) {}

Actualizador &Actualizador::i()
{
    if (!gAct)
        gAct = new Actualizador(nullptr);
    return *gAct;
}

Actualizador *Actualizador::create(QQmlEngine *, QJSEngine *)
{
    Actualizador *a = &i();
    QQmlEngine::setObjectOwnership(a, QQmlEngine::CppOwnership);
    return a;
}

void Actualizador::publicar(std::optional<Novedad> n)
{
    _novedad = std::move(n);
    Q_EMIT novedadChanged();
}

void Actualizador::iniciar()
{
    // Manifest polling and installation are not built yet; nothing to arm.
}

void Actualizador::aplicar()
{
    Q_EMIT aplicarPedido();
}
