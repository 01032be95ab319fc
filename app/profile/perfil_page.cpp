/*
 * Backs the profile screen: it loads the profile from the service into an optional JSON object,
 * and each row getter reads one field from it, falling back when the object is absent or the field
 * has the wrong type. Every change of data or error emits cambio, and so does a change of the name
 * Api remembers. Gestures start coroutines through lanzar, and each coroutine uses a QPointer to
 * stop if the object is destroyed while it waits. _hacer runs an action, reloads the profile and
 * then shows a notice with either the failure or the success message. A load starts when the
 * component completes or when a return to the page is reported by _regreso.
 */
#include "profile/perfil_page.h"
#include "files/abridor.h"
#include "files/rutinas.h"
#include "files/tipos_archivo.h"
#include "platform/interaccion.h"
#include "platform/tarea.h"
#include "service/api.h"
#include "service/json_util.h"
#include "shell/inicio_page.h"
#include "shell/navegador.h"

#include <QDateTime>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <cmath>

#ifndef VEXO_CORREO_SOPORTE
// The support address used when the build does not define one.
#define VEXO_CORREO_SOPORTE "soporte@vexo.test"
#endif

PerfilPageState::PerfilPageState(QObject *parent) : QObject(parent)
{
    // The remembered name stands in until a profile arrives, and follows a rename.
    connect(&Api::i(), &Api::nombreChanged, this, &PerfilPageState::cambio);
}

void PerfilPageState::iniciar()
{
    // Runs from componentComplete, so QML has already set initial properties such as activa before
    // _regreso decides whether the first load happens.
    if (_regreso.iniciar())
        cargar();
}

void PerfilPageState::setActiva(bool activa)
{
    // A repeated value is ignored, so activaChanged fires only on a real change and _regreso is
    // not stepped twice.
    if (activa == _regreso.activa)
        return;
    const bool vuelta = _regreso.fijar(activa);
    Q_EMIT activaChanged();
    // Reloads only when _regreso.fijar reports a return to the page.
    if (vuelta)
        cargar();
}

// ------------------------------------------------------------------ what the rows show

qint64 PerfilPageState::_entero(const char *clave) const
{
    // A non-number (string, bool, null, absent) or a non-finite value reads as 0. Clamping to
    // ±9e18 keeps the value inside qint64's range before truncating toward zero: 1.5e19 gives
    // 9000000000000000000 and -2.7 gives -2.
    const QJsonValue v = _datos ? _datos->value(QLatin1String(clave)) : QJsonValue();
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return 0;
    return qint64(std::trunc(std::clamp(v.toDouble(), -9.0e18, 9.0e18)));
}

std::optional<QString> PerfilPageState::_texto(const char *clave) const
{
    const QJsonValue v = _datos ? _datos->value(QLatin1String(clave)) : QJsonValue(QJsonValue::Undefined);
    // A missing member and a null member both read as none. An empty string still counts as
    // present, so the callers' fallbacks apply only to absent values.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return textoDe(v);
}

QString PerfilPageState::nombreMostrado() const
{
    // Before the first load, or when the profile has no name, the name Api remembers is shown.
    return _texto("nombre").value_or(Api::i().nombre());
}

QString PerfilPageState::inicial() const
{
    const QString nombre = nombreMostrado();
    if (nombre.isEmpty())
        return QStringLiteral("?");
    // The first character, whole even when it takes two code units.
    const qsizetype largo = nombre.at(0).isHighSurrogate() && nombre.size() > 1 ? 2 : 1;
    // An unpaired high surrogate that is the only unit gives a one-unit string.
    return nombre.left(largo).toUpper();
}

QString PerfilPageState::correo() const
{
    return _texto("correo").value_or(QString());
}

QString PerfilPageState::empresaLinea() const
{
    // An empty company string is still shown as the company. Only an absent or null company gives
    // the support line.
    if (const std::optional<QString> empresa = _texto("empresa"))
        return *empresa;
    return QStringLiteral("Sin empresa: escriba a ") + correoSoporte() + QStringLiteral(" para que se la asignen.");
}

QString PerfilPageState::tituloEspacio() const
{
    if (const std::optional<QString> plan = _texto("plan"))
        return QStringLiteral("Plan ") + *plan;
    return QStringLiteral("Espacio");
}

QString PerfilPageState::lineaUso() const
{
    const qint64 usado = _entero("usado");
    const qint64 total = _entero("total");
    // Without a positive total (missing, zero or negative), only the amount used is shown and
    // hayBarra is false.
    if (total < 1)
        return peso(usado);
    return peso(usado) + QStringLiteral(" de ") + peso(total);
}

bool PerfilPageState::hayBarra() const
{
    return _entero("total") > 0;
}

double PerfilPageState::fraccion() const
{
    const qint64 total = _entero("total");
    if (total <= 0)
        return 0;
    // The ratio is clamped to 0..1, so use above the quota fills the bar and negative use empties
    // it. For example, usado 3 GB with total 2 GB gives 1.0.
    return std::clamp(double(_entero("usado")) / double(total), 0.0, 1.0);
}

QString PerfilPageState::dosPasos() const
{
    // Only the JSON boolean true counts as on. The text "true" or the number 1 reads as off.
    const bool activada = _datos && _datos->value(QLatin1String("dos_pasos")) == QJsonValue(true);
    return activada ? QStringLiteral("Dos pasos: activada") : QStringLiteral("Dos pasos: apagada");
}

bool PerfilPageState::hayEliminacion() const
{
    // Any JSON number at eliminar_en, 0 included, counts as a scheduled deletion.
    return _datos && _datos->value(QLatin1String("eliminar_en")).isDouble();
}

QString PerfilPageState::lineaEliminacion() const
{
    if (!hayEliminacion())
        return {};
    return QStringLiteral("Su cuenta se eliminará el ") + _dia(_entero("eliminar_en")) + QStringLiteral(".");
}

bool PerfilPageState::puedeEliminar() const
{
    // Deletion is offered only when eliminable is the boolean true and no deletion is already
    // scheduled.
    return _datos && _datos->value(QLatin1String("eliminable")) == QJsonValue(true) && !hayEliminacion();
}

namespace {
QString fechaDe(const QDate &d)
{
    // Day and month are zero-padded to two digits and the year is not padded. A day of 5 and a
    // month of 3 give 05/03 followed by the year.
    return QStringLiteral("%1/%2/%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year());
}
}

QString PerfilPageState::_dia(qint64 segundos)
{
    // Uses the machine's local zone, so the same moment can show a different day on machines in
    // other zones.
    return fechaDe(QDateTime::fromSecsSinceEpoch(segundos, Qt::LocalTime).date());
}

QString PerfilPageState::_dia(qint64 segundos, const QTimeZone &zona)
{
    return fechaDe(QDateTime::fromSecsSinceEpoch(segundos, zona).date());
}

QString PerfilPageState::correoSoporte()
{
    return QStringLiteral(VEXO_CORREO_SOPORTE);
}

// ------------------------------------------------------------------ gestures

void PerfilPageState::cargar()
{
    // Starts the load without waiting for it; the result arrives through cambio.
    lanzar(_cargar());
}

void PerfilPageState::renombrar()
{
    // Renaming is offered only after a profile has loaded.
    if (_datos)
        lanzar(_nombre());
}

void PerfilPageState::cancelarEliminacion()
{
    // Goes through _hacer, which reloads the profile and then shows the success text or the
    // failure.
    lanzar(_hacer([]() { return Api::i().cancelarEliminacion(); }, QStringLiteral("La eliminación se canceló")));
}

void PerfilPageState::web(const QString &ruta)
{
    // urlBase has no trailing slash because Api strips it, so ruta is expected to begin with one.
    abrirEnNavegador(QUrl(Api::i().urlBase() + ruta));
}

void PerfilPageState::abrirBloqueados()
{
    Navegador::i().apilar(QStringLiteral("BloqueadosPage"));
}

void PerfilPageState::abrirEliminar()
{
    if (_datos)
        Navegador::i().apilar(QStringLiteral("EliminarCuentaPage"), {{QStringLiteral("perfil"), _datos->toVariantMap()}});
}

void PerfilPageState::salir()
{
    // The leading :: picks the free function cerrarSesion.
    lanzar(::cerrarSesion());
}

// ------------------------------------------------------------------ operations

QCoro::Task<> PerfilPageState::_cargar()
{
    // vivo becomes null if this object is destroyed during the await, and every later member
    // access is then skipped.
    QPointer<PerfilPageState> vivo(this);
    QJsonObject perfil;
    const std::optional<QString> fallo = co_await intentar(
        this, [&perfil]() -> QCoro::Task<> { perfil = co_await Api::i().perfil(); }, sinConexion());
    if (!vivo)
        co_return;
    // A failed load keeps the previous profile and sets the error. A successful load clears the
    // error, because fallo is then empty.
    if (!fallo)
        _datos = std::move(perfil);
    _error = fallo;
    Q_EMIT cambio();
}

QCoro::Task<> PerfilPageState::_hacer(std::function<QCoro::Task<>()> accion, QString mensaje)
{
    QPointer<PerfilPageState> vivo(this);
    const std::optional<QString> fallo = co_await intentar(this, std::move(accion), noSeCompleto());
    if (!vivo)
        co_return;
    // The reload runs even after a failure, so the screen shows the service's current state. The
    // notice follows the reload only if the page still exists, and the notice is flagged as a
    // failure when fallo holds a text.
    co_await _cargar();
    if (vivo)
        interaccion().aviso(fallo.value_or(mensaje), fallo.has_value());
}

QCoro::Task<> PerfilPageState::_nombre()
{
    QPointer<PerfilPageState> vivo(this);
    const QString inicial = _texto("nombre").value_or(QString());
    const std::optional<QString> texto = co_await interaccion().pedirTextoLimitado(
        QStringLiteral("Su nombre"), QStringLiteral("Guardar"), inicial, QString(), 255, false);
    // Cancelling the prompt or entering only blanks leaves the name unchanged.
    if (!vivo || !texto || texto->trimmed().isEmpty())
        co_return;
    const QString nombre = texto->trimmed();
    // nombre is captured by copy because the lambda runs after this frame has suspended.
    co_await _hacer([nombre]() { return Api::i().guardarNombre(nombre); }, QStringLiteral("Nombre guardado"));
}
