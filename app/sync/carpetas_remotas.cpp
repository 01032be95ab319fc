// Local folders reproduced as service folders: found by name or created once,
// remembered in the index, and found again when the service lost them.

#include "sync/remoto.h"
#include "sync/resolucion.h"
#include "sync/rutas_relativas.h"
#include "sync/sincronizador.h"
#include "sync/vida.h"

#include "service/fallos.h"

#include <qcoro/qcorosignal.h>

using rutas::primerComponente;
using rutas::ultimoComponente;

QCoro::Task<std::optional<QString>> Sincronizador::_carpetaDe(QString ruta)
{
    if (ruta.isEmpty())
        co_return std::nullopt; // the root of the own files
    if (const QString *id = _indiceMem.carpetas.valor(ruta))
        co_return *id;

    // Workers that need the same folder share one lookup. Nothing waits between
    // the checks above and the record below, so no second lookup can start.
    std::shared_ptr<Resolucion> r = _creando.value(ruta);
    if (!r) {
        r = std::make_shared<Resolucion>();
        _creando.insert(ruta, r);
        _resolver(ruta, r); // runs until its first wait, then on its own
    }
    Vida vida(this);
    if (!r->terminada)
        co_await qCoro(r.get(), &Resolucion::lista);
    if (r->fallo)
        std::rethrow_exception(r->fallo);
    // A copy: QCoro moves out of an lvalue given to co_return, and every
    // waiter reads this same result.
    std::optional<QString> id = r->id;
    co_return id;
}

QCoro::Task<> Sincronizador::_resolver(QString ruta, std::shared_ptr<Resolucion> r)
{
    Vida vida(this);
    try {
        // Ancestors first, each through the same rules.
        const std::optional<QString> padre = co_await _carpetaDe(_dirDe(ruta));
        const QString nombre = ultimoComponente(ruta);
        const QList<VexoItem> items = co_await _remoto->listar(padre);
        std::optional<QString> id;
        for (const VexoItem &item : items) {
            if (item.esCarpeta && item.nombre == nombre) {
                id = item.id;
                break;
            }
        }
        if (!id)
            id = co_await _remoto->crearCarpeta(padre, nombre);
        _indiceMem.carpetas.poner(ruta, *id);
        _indiceCambiado = true;
        r->id = id;
    } catch (...) {
        r->fallo = std::current_exception();
    }
    if (_creando.value(ruta) == r)
        _creando.remove(ruta);
    r->terminar();
}

QCoro::Task<QString> Sincronizador::_subir(QString relativa, QString ruta, QString nombre)
{
    Vida vida(this);
    const QString carpeta = _dirDe(relativa);
    bool reintentar = false;
    try {
        const std::optional<QString> id = co_await _carpetaDe(carpeta);
        co_return co_await _remoto->subirRuta(id, ruta, nombre);
    } catch (const ApiError &e) {
        if (e.estado != 404 || carpeta.isEmpty())
            throw;
        reintentar = true;
    }
    if (reintentar) {
        // The remembered service folder (or one above it) is gone: forget the
        // whole top-level folder and look it up again, once.
        const QString cima = primerComponente(carpeta);
        const int quitadas = _indiceMem.carpetas.quitarSi([&](const QString &k) { return primerComponente(k) == cima; });
        if (quitadas)
            _indiceCambiado = true;
    }
    const std::optional<QString> id = co_await _carpetaDe(carpeta);
    co_return co_await _remoto->subirRuta(id, ruta, nombre);
}
