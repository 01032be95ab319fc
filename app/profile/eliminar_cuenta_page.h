#pragma once
// State of the account-deletion screen: the profile it was opened with (e-mail,
// days of grace, companies the person is alone in), the six-digit code being
// typed, whether a code was sent, a request in progress and the last failure.
// Scheduling the deletion ends in a notice that only "Entendido" closes, and
// then the sign-out.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class EliminarCuentaPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap perfil READ perfilQml WRITE setPerfil NOTIFY cambio)
    Q_PROPERTY(QString codigo READ codigo WRITE setCodigo NOTIFY cambio)
    Q_PROPERTY(bool codigoEnviado READ codigoEnviado NOTIFY cambio)
    Q_PROPERTY(bool ocupado READ ocupado NOTIFY cambio)
    Q_PROPERTY(QString error READ error NOTIFY cambio)
    Q_PROPERTY(bool hayError READ hayError NOTIFY cambio)
    Q_PROPERTY(QString cuenta READ cuenta NOTIFY cambio)
    Q_PROPERTY(QString plazo READ plazo NOTIFY cambio)
    Q_PROPERTY(QStringList vinetas READ vinetas NOTIFY cambio)
    Q_PROPERTY(bool puedeEliminar READ puedeEliminar NOTIFY cambio)
    Q_PROPERTY(QString botonCodigo READ botonCodigo NOTIFY cambio)

public:
    explicit EliminarCuentaPageState(QObject *parent = nullptr);

    QVariantMap perfilQml() const { return _perfil.toVariantMap(); }
    void setPerfil(const QVariantMap &perfil);
    void setPerfil(const QJsonObject &perfil);
    QString codigo() const { return _codigo; }
    // Keeps only the digits 0 to 9 of what was typed or pasted, at most six.
    void setCodigo(const QString &texto);
    bool codigoEnviado() const { return _codigoEnviado; }
    bool ocupado() const { return _ocupado; }
    QString error() const { return _error.value_or(QString()); }
    bool hayError() const { return _error.has_value(); }

    QString cuenta() const;
    QString plazo() const;
    // The bullet lines, each a bullet, two spaces and the text.
    QStringList vinetas() const;
    bool puedeEliminar() const;
    QString botonCodigo() const;
    QString dias() const;

    static QString soloDigitos(const QString &texto);

    Q_INVOKABLE void pedirCodigo();
    Q_INVOKABLE void eliminar();

    QCoro::Task<> _hacer(std::function<QCoro::Task<>()> accion);
    QCoro::Task<> _pedirCodigo();
    QCoro::Task<> _eliminar();

Q_SIGNALS:
    void cambio();

private:
    QJsonObject _perfil;
    QString _codigo;
    bool _codigoEnviado = false;
    bool _ocupado = false;
    std::optional<QString> _error;
};
