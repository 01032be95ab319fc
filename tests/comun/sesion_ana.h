#pragma once
// The service client installed against a test's responder and signed in as
// Ana: a stored session read back, as at start-up. The store is returned for
// tests that change or drop the session; null when the session did not load.

#include "service/almacen.h"
#include "service/api.h"

#include <qcoro/qcorotask.h>

#include <memory>

inline std::shared_ptr<AlmacenMemoria> instalarSesionDeAna(const QString &base)
{
    auto almacen = std::make_shared<AlmacenMemoria>();
    almacen->datos.insert(QStringLiteral("token"), QStringLiteral("tok"));
    almacen->datos.insert(QStringLiteral("nombre"), QStringLiteral("Ana María"));
    Api::instalar(new Api(base, almacen));
    return QCoro::waitFor(Api::i().cargarSesion()) ? almacen : nullptr;
}
