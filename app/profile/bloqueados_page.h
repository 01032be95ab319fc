#pragma once
// State of the blocked-people screen: the outcome of the latest load of the
// people the person blocked (pending, failed, or the list in the service's
// order) and unblocking one of them. A reload keeps the previous outcome on
// screen until it arrives; the most recently started load is the one shown.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

class BloqueadosPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString fase READ fase NOTIFY cambio)
    Q_PROPERTY(QVariantList personas READ personasQml NOTIFY cambio)

public:
    explicit BloqueadosPageState(QObject *parent = nullptr);

    // "cargando" (no outcome yet), "fallo", "vacio" or "lista".
    QString fase() const { return _fase; }
    // One map per person: id and nombre, both in their text form.
    QVariantList personasQml() const;

    Q_INVOKABLE void traer();
    Q_INVOKABLE void quitar(const QString &id);

    void classBegin() override {}
    void componentComplete() override { traer(); }

    QCoro::Task<> _traer();
    QCoro::Task<> _quitar(QString id);

Q_SIGNALS:
    void cambio();

private:
    QString _fase = QStringLiteral("cargando");
    QList<QJsonObject> _lista;
    int _ultimaCarga = 0;
};
