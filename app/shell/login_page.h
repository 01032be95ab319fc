#pragma once
// State of the sign-in screen: the two fields, the busy flag, the password
// toggle and the one error text, with the two ways in.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>

class LoginPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString usuario MEMBER usuario NOTIFY cambio)
    Q_PROPERTY(QString clave MEMBER clave NOTIFY cambio)
    Q_PROPERTY(bool cargando READ cargando NOTIFY cambio)
    Q_PROPERTY(bool verClave MEMBER verClave NOTIFY cambio)
    Q_PROPERTY(QString error READ error NOTIFY cambio)
    Q_PROPERTY(bool hayError READ hayError NOTIFY cambio)

public:
    explicit LoginPageState(QObject *parent = nullptr);

    QString usuario;
    QString clave;
    bool verClave = false;
    bool cargando() const { return _cargando; }
    QString error() const { return _error.value_or(QString()); }
    bool hayError() const { return _error.has_value(); }

    Q_INVOKABLE void entrarConClave();
    Q_INVOKABLE void entrarConNavegador();
    Q_INVOKABLE void alternarClave();

    QCoro::Task<> _entrarConClave();
    QCoro::Task<> _entrar(std::function<QCoro::Task<>()> accion);

Q_SIGNALS:
    void cambio();

private:
    bool _cargando = false;
    std::optional<QString> _error;
};
