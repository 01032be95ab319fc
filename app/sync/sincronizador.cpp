#include "sync/sincronizador.h"

QCoro::Task<> activarSincronizacion()
{
    co_return;
}

QCoro::Task<> desactivarSincronizacion(bool)
{
    co_return;
}
