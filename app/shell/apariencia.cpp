/*
 * Holds the process-wide appearance settings, made by i() on first use. Each setter signals only
 * when its value actually changes.
 */
#include "shell/apariencia.h"

namespace {
Apariencia *gApariencia = nullptr;
}

Apariencia::Apariencia(QObject *parent) : QObject(parent) {}

Apariencia &Apariencia::i()
{
    if (!gApariencia)
        gApariencia = new Apariencia;
    return *gApariencia;
}

void Apariencia::setOscuro(bool v)
{
    // An unchanged value emits nothing.
    if (v == _oscuro)
        return;
    _oscuro = v;
    Q_EMIT oscuroChanged();
}

void Apariencia::setMovimientoReducido(bool v)
{
    if (v == _reducido)
        return;
    _reducido = v;
    Q_EMIT movimientoReducidoChanged();
}
