// Following the desktop on Linux: the portal's settings (apariencia_escritorio_win.cpp on Windows).
#include "shell/apariencia.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace {
const QString kServicio = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kRuta = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterfaz = QStringLiteral("org.freedesktop.portal.Settings");

QVariant desenvolver(QVariant v)
{
    // The portal's Read wraps the value in one or two variants.
    for (int k = 0; k < 3; ++k) {
        if (v.canConvert<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        else if (v.userType() == qMetaTypeId<QDBusArgument>()) {
            QDBusVariant dv;
            v.value<QDBusArgument>() >> dv;
            v = dv.variant();
        } else
            break;
    }
    return v;
}
}

void Apariencia::_aplicar(const QString &espacio, const QString &clave, const QVariant &valor)
{
    const QVariant v = desenvolver(valor);
    if (espacio == QLatin1String("org.freedesktop.appearance") && clave == QLatin1String("color-scheme"))
        setOscuro(v.toUInt() == 1);
    else if (espacio == QLatin1String("org.gnome.desktop.interface") && clave == QLatin1String("enable-animations"))
        setMovimientoReducido(!v.toBool());
}

void Apariencia::_cambio(const QString &espacio, const QString &clave, const QDBusVariant &valor)
{
    _aplicar(espacio, clave, valor.variant());
}

QCoro::Task<> Apariencia::seguirEscritorio(std::chrono::milliseconds tope)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return;
    bus.connect(kServicio, kRuta, kInterfaz, QStringLiteral("SettingChanged"), this,
                SLOT(_cambio(QString, QString, QDBusVariant)));
    const QList<QPair<QString, QString>> lecturas = {
        {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")},
        {QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")}};
    // Done when both have answered or the time is up, whichever comes first.
    QPointer<QTimer> espera = new QTimer(this);
    espera->setSingleShot(true);
    auto pendientes = std::make_shared<int>(int(lecturas.size()));
    for (const auto &lectura : lecturas) {
        const QString espacio = lectura.first;
        const QString clave = lectura.second;
        QDBusMessage m = QDBusMessage::createMethodCall(kServicio, kRuta, kInterfaz, QStringLiteral("Read"));
        m << espacio << clave;
        auto *w = new QDBusPendingCallWatcher(bus.asyncCall(m, int(tope.count())), this);
        connect(w, &QDBusPendingCallWatcher::finished, this, [this, w, espacio, clave, pendientes, espera] {
            QDBusPendingReply<QVariant> r = *w;
            if (!r.isError())
                _aplicar(espacio, clave, r.value());
            w->deleteLater();
            if (--*pendientes == 0 && espera && espera->isActive())
                espera->start(0);
        });
    }
    // Answers that come after the deadline still apply when they arrive.
    espera->start(tope);
    // QCoro's own timer wait: QTimer::timeout carries a private tag that Qt's
    // headers pass as a null reference to the generic slot of qCoro(signal).
    co_await qCoro(espera.data()).waitForTimeout();
    if (espera)
        espera->deleteLater();
}
