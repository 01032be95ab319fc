/*
 * Backs the areas screen. The view's gestures cargar, crear, borrar, leer and abrir map to
 * coroutines that fetch, create, delete or switch AI reading on areas through Api. Every change
 * goes through _hacer, which sets _ocupado, runs the action via intentar, reloads the list with
 * _cargar whatever the result, and then posts a notice carrying either the failure text or the
 * success message. While _ocupado is set, crear, borrar and leer do nothing, but abrir still
 * pushes the area screen. _regreso decides when an activation should trigger a load.
 */
#include "areas/areas_page.h"
#include "files/rutinas.h"
#include "platform/interaccion.h"
#include "platform/tarea.h"
#include "service/api.h"
#include "shell/navegador.h"

#include <QPointer>
#include <QVariantMap>

AreasPageState::AreasPageState(QObject *parent) : QObject(parent) {}

void AreasPageState::iniciar()
{
    if (_regreso.iniciar())
        cargar();
}

void AreasPageState::setActiva(bool activa)
{
    // Writing the same value again returns early, so activaChanged and reloads only fire on a real
    // change.
    if (activa == _regreso.activa)
        return;
    // A true result from fijar marks a return to the page, and the list is then reloaded.
    const bool vuelta = _regreso.fijar(activa);
    Q_EMIT activaChanged();
    if (vuelta)
        cargar();
}

QVariantList AreasPageState::areasQml() const
{
    QVariantList l;
    // Before the first successful load there is no list, so the view gets an empty one.
    if (!_listaAreas)
        return l;
    for (const Area &a : *_listaAreas) {
        l.append(QVariantMap{{QStringLiteral("id"), a.id},
                             {QStringLiteral("nombre"), a.nombre},
                             {QStringLiteral("leer"), a.leer},
                             {QStringLiteral("detalle"), a.leer ? QStringLiteral("La IA puede leerla")
                                                                : QStringLiteral("Solo clasifica")}});
    }
    return l;
}

const Area *AreasPageState::_area(int fila) const
{
    // Returns null for a row out of range or when no list has loaded yet; the gestures then do
    // nothing.
    if (!_listaAreas || fila < 0 || fila >= _listaAreas->size())
        return nullptr;
    return &_listaAreas->at(fila);
}

QString AreasPageState::cuerpoEncender(const QStringList &proveedores)
{
    // With no providers known, a generic phrase stands in for the list. Otherwise the names are
    // joined with commas, so A and B give "A, B".
    return QStringLiteral("El texto de sus archivos, también los personales que otras personas clasificaron ahí, "
                          "se enviará a Quiren y a ")
        + (proveedores.isEmpty() ? QStringLiteral("sus proveedores de inteligencia artificial")
                                 : proveedores.join(QStringLiteral(", ")))
        + QStringLiteral(" para buscar y responder. Consume el cupo del plan.");
}

// ------------------------------------------------------------------ gestures

void AreasPageState::cargar()
{
    lanzar(_cargar());
}

void AreasPageState::crear()
{
    if (!_ocupado)
        lanzar(_crear());
}

void AreasPageState::borrar(int fila)
{
    // The Area is copied into the coroutine by value, so a reload during the confirmation does not
    // invalidate it.
    if (const Area *a = _area(fila); a && !_ocupado)
        lanzar(_borrar(*a));
}

void AreasPageState::leer(int fila, bool valor)
{
    if (const Area *a = _area(fila); a && !_ocupado)
        lanzar(_leer(*a, valor));
}

void AreasPageState::abrir(int fila)
{
    if (const Area *a = _area(fila)) {
        Navegador::i().apilar(QStringLiteral("AreaPage"),
                              {{QStringLiteral("areaId"), a->id}, {QStringLiteral("areaNombre"), a->nombre}});
    }
}

// ------------------------------------------------------------------ operations

QCoro::Task<> AreasPageState::_cargar()
{
    QPointer<AreasPageState> vivo(this);
    Areas res;
    const std::optional<QString> fallo = co_await intentar(
        this, [&res]() -> QCoro::Task<> { res = co_await Api::i().areas(); }, sinConexion());
    if (!vivo)
        co_return;
    // On failure the previous list and gestionar flag stay on show and only _error changes. A
    // success clears _error because fallo is empty.
    if (!fallo) {
        _listaAreas = res.areas;
        _gestionar = res.gestionar;
    }
    _error = fallo;
    Q_EMIT cambio();
}

QCoro::Task<> AreasPageState::_hacer(std::function<QCoro::Task<>()> accion, QString mensaje)
{
    QPointer<AreasPageState> vivo(this);
    _ocupado = true;
    Q_EMIT cambio();
    const std::optional<QString> fallo = co_await intentar(this, std::move(accion), noSeCompleto());
    if (!vivo)
        co_return;
    // The list is reloaded even after a failure, so the switches match the service. _ocupado stays
    // set until that reload ends.
    co_await _cargar();
    if (!vivo)
        co_return;
    _ocupado = false;
    Q_EMIT cambio();
    // Example: a failed delete shows the failure text with the flag true. A success shows mensaje,
    // such as Área borrada, with the flag false.
    interaccion().aviso(fallo.value_or(mensaje), fallo.has_value());
}

QCoro::Task<bool> AreasPageState::_confirmar(QString titulo, QString cuerpo, QString accion)
{
    co_return co_await interaccion().confirmar(titulo, cuerpo, accion);
}

QCoro::Task<> AreasPageState::_crear()
{
    QPointer<AreasPageState> vivo(this);
    const std::optional<QString> texto = co_await interaccion().pedirTextoLimitado(
        QStringLiteral("Nueva área"), QStringLiteral("Crear"), QString(), QStringLiteral("Nombre"), 60, true);
    // A cancelled dialog or a name made only of spaces ends without any call. The name is sent
    // trimmed.
    if (!vivo || !texto || texto->trimmed().isEmpty())
        co_return;
    const QString nombre = texto->trimmed();
    co_await _hacer([nombre]() { return Api::i().crearArea(nombre); }, QStringLiteral("Área creada"));
}

QCoro::Task<> AreasPageState::_borrar(Area area)
{
    QPointer<AreasPageState> vivo(this);
    const bool si = co_await _confirmar(
        QStringLiteral("¿Borrar el área «") + area.nombre + QStringLiteral("»?"),
        QStringLiteral("Sus archivos quedan sin área y el asistente deja de usarlos. Los archivos no se borran."),
        QStringLiteral("Borrar área"));
    if (!vivo || !si)
        co_return;
    const QString id = area.id;
    co_await _hacer([id]() { return Api::i().borrarArea(id); }, QStringLiteral("Área borrada"));
}

QCoro::Task<> AreasPageState::_leer(Area area, bool valor)
{
    QPointer<AreasPageState> vivo(this);
    QString cuerpo;
    if (valor) {
        QStringList proveedores;
        try {
            proveedores = co_await Api::i().proveedoresIa();
        } catch (...) {
            proveedores.clear(); // only the wording changes
        }
        if (!vivo)
            co_return;
        cuerpo = cuerpoEncender(proveedores);
    } else {
        cuerpo = QStringLiteral("Dejará de leer sus archivos y se borrará lo que ya había indexado. Los archivos no se borran.");
    }
    // The title and the button wording follow valor: true asks to permit reading, false asks to
    // switch it off.
    const bool si = co_await _confirmar(
        (valor ? QStringLiteral("¿Permitir que la IA lea «") : QStringLiteral("¿Apagar la lectura de «")) + area.nombre
            + QStringLiteral("»?"),
        cuerpo, valor ? QStringLiteral("Permitir") : QStringLiteral("Apagar"));
    if (!vivo || !si)
        co_return;
    const QString id = area.id;
    co_await _hacer([id, valor]() { return Api::i().leerArea(id, valor); },
                    valor ? QStringLiteral("Sus archivos quedaron en cola para leerse")
                          : QStringLiteral("La IA ya no lee esta área"));
}
