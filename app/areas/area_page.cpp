/*
 * Backs the screen listing one area's files. Setting areaId or nombre emits cambio. traer starts
 * _traer, which fetches the area's items from Api and moves fase from cargando to vacio, lista or
 * fallo. filas turns the held items into maps for the view. abrir and descargar look up a row by
 * index and run a viewer or a download through _intentar, which turns any thrown failure into a
 * snack-bar notice. Each load is numbered in _ultimaCarga, so only the latest one may write its
 * result.
 */
#include "areas/area_page.h"
#include "files/rutinas.h"
#include "files/tipos_archivo.h"
#include "platform/interaccion.h"
#include "platform/tarea.h"
#include "service/api.h"
#include "shell/estilo.h"

#include <QPointer>
#include <QVariantMap>

AreaPageState::AreaPageState(QObject *parent) : QObject(parent) {}

void AreaPageState::setAreaId(const QString &id)
{
    _areaId = id;
    Q_EMIT cambio();
}

void AreaPageState::setNombre(const QString &nombre)
{
    _nombre = nombre;
    Q_EMIT cambio();
}

QString AreaPageState::detalle(const VexoItem &item)
{
    // Items whose ambito is "nas" are labelled Empresa and all others Mis archivos, followed by
    // the size text from peso.
    return (item.ambito == QLatin1String("nas") ? QStringLiteral("Empresa") : QStringLiteral("Mis archivos"))
        + QStringLiteral(" · ") + peso(item.tamano);
}

QVariantList AreaPageState::filas() const
{
    QVariantList l;
    for (const VexoItem &it : _items) {
        // The folder flag is not passed: a folder shows by its name like a file.
        l.append(QVariantMap{{QStringLiteral("nombre"), it.nombre},
                             {QStringLiteral("icono"), iconoTipo(it.nombre)},
                             {QStringLiteral("color"), colorTipo(it.nombre, false)},
                             {QStringLiteral("detalle"), detalle(it)}});
    }
    return l;
}

void AreaPageState::traer()
{
    lanzar(_traer());
}

QCoro::Task<> AreaPageState::_traer()
{
    // The guard lets the coroutine notice that the object was destroyed while it waited for the
    // service.
    QPointer<AreaPageState> vivo(this);
    // Example: two calls to traer take carga 1 and 2. If the first answer arrives last, its carga
    // 1 differs from _ultimaCarga 2, so it is dropped.
    const int carga = ++_ultimaCarga;
    _fase = QStringLiteral("cargando");
    Q_EMIT cambio();
    try {
        QList<VexoItem> items = co_await Api::i().archivosDeArea(_areaId);
        if (!vivo || carga != _ultimaCarga)
            co_return;
        _items = std::move(items);
        _fase = _items.isEmpty() ? QStringLiteral("vacio") : QStringLiteral("lista");
    } catch (...) {
        if (!vivo || carga != _ultimaCarga)
            co_return;
        _mensaje = textoDeFallo(std::current_exception(), QStringLiteral("Sin conexión con vexo. Revise su internet."));
        _fase = QStringLiteral("fallo");
    }
    Q_EMIT cambio();
}

QCoro::Task<> AreaPageState::_intentar(std::function<QCoro::Task<>()> accion)
{
    QPointer<AreaPageState> vivo(this);
    try {
        co_await accion();
    } catch (...) {
        const std::exception_ptr fallo = std::current_exception();
        if (!vivo)
            co_return;
        siExpiro(fallo);
        if (vivo)
            interaccion().aviso(textoDeFallo(fallo, QStringLiteral("No se pudo abrir el archivo.")), true);
    }
}

void AreaPageState::descargar(int fila)
{
    if (fila < 0 || fila >= _items.size())
        return;
    // The item is copied, so the lambdas keep their own id and ambito even if a later load
    // replaces _items.
    const VexoItem item = _items.at(fila);
    lanzar(_intentar([item]() { return descargarArchivo(item.id, item.ambito); }));
}

void AreaPageState::abrir(int fila)
{
    if (fila < 0 || fila >= _items.size())
        return;
    const VexoItem item = _items.at(fila);
    if (!item.vista) {
        descargar(fila);
        return;
    }
    QPointer<AreaPageState> vivo(this);
    // The viewer's download callback holds a QPointer rather than this, so it does nothing once
    // the state is gone.
    auto alDescargar = [vivo, item]() {
        if (vivo)
            lanzar(vivo->_intentar([item]() { return descargarArchivo(item.id, item.ambito); }));
    };
    lanzar(_intentar([item, alDescargar]() { return verArchivo(item, item.ambito, alDescargar); }));
}
