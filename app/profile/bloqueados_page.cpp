/*
 * Loads the blocked people through Api and exposes them to QML. Each load is numbered, so only the
 * newest one sets fase. Unblocking reloads the list on success and shows a notice on failure. Both
 * run through lanzar, so their exceptions stop there.
 */
#include "profile/bloqueados_page.h"
#include "platform/interaccion.h"
#include "platform/tarea.h"
#include "service/api.h"
#include "service/json_util.h"

#include <QPointer>
#include <QVariantMap>

BloqueadosPageState::BloqueadosPageState(QObject *parent) : QObject(parent) {}

QVariantList BloqueadosPageState::personasQml() const
{
    QVariantList l;
    // Converts the stored objects again on every read, turning id and nombre into text with
    // textoDe.
    for (const QJsonObject &p : _lista) {
        l.append(QVariantMap{{QStringLiteral("id"), textoDe(p.value(QLatin1String("id")))},
                             {QStringLiteral("nombre"), textoDe(p.value(QLatin1String("nombre")))}});
    }
    return l;
}

void BloqueadosPageState::traer()
{
    lanzar(_traer());
}

void BloqueadosPageState::quitar(const QString &id)
{
    lanzar(_quitar(id));
}

QCoro::Task<> BloqueadosPageState::_traer()
{
    QPointer<BloqueadosPageState> vivo(this);
    // If loads 1 and 2 start and load 1 returns last, its carga (1) no longer equals _ultimaCarga
    // (2), so its result is dropped.
    const int carga = ++_ultimaCarga;
    try {
        QList<QJsonObject> lista = co_await Api::i().bloqueados();
        // The object may be destroyed during the await, so it is checked before any member is
        // touched.
        if (!vivo || carga != _ultimaCarga)
            co_return;
        _lista = std::move(lista);
        _fase = _lista.isEmpty() ? QStringLiteral("vacio") : QStringLiteral("lista");
    } catch (...) {
        if (!vivo || carga != _ultimaCarga)
            co_return;
        _fase = QStringLiteral("fallo");
    }
    Q_EMIT cambio();
}

QCoro::Task<> BloqueadosPageState::_quitar(QString id)
{
    QPointer<BloqueadosPageState> vivo(this);
    try {
        co_await Api::i().desbloquear(id);
    } catch (...) {
        if (vivo)
            interaccion().aviso(QStringLiteral("No se pudo desbloquear. Revise su conexión."), true);
        co_return;
    }
    // After a successful unblock the reload is awaited within the same task.
    if (vivo)
        co_await _traer();
}
