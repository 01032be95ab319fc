#pragma once
// State of the profile screen: the last profile the service gave and the last
// load failure, what each row shows of them (name, company, plan usage, two-step
// verification, a scheduled deletion), and the screen's operations: rename,
// cancel a deletion, open the service's pages, the blocked people and the
// account deletion, sign out.

#include "shell/regreso.h"

#include <QJsonObject>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QTimeZone>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class PerfilPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool activa READ activa WRITE setActiva NOTIFY activaChanged)
    Q_PROPERTY(bool hayDatos READ hayDatos NOTIFY cambio)
    Q_PROPERTY(QString error READ error NOTIFY cambio)
    Q_PROPERTY(bool hayError READ hayError NOTIFY cambio)
    Q_PROPERTY(QString nombre READ nombreMostrado NOTIFY cambio)
    Q_PROPERTY(QString inicial READ inicial NOTIFY cambio)
    Q_PROPERTY(QString correo READ correo NOTIFY cambio)
    Q_PROPERTY(QString empresa READ empresaLinea NOTIFY cambio)
    Q_PROPERTY(QString tituloEspacio READ tituloEspacio NOTIFY cambio)
    Q_PROPERTY(QString uso READ lineaUso NOTIFY cambio)
    Q_PROPERTY(bool hayBarra READ hayBarra NOTIFY cambio)
    Q_PROPERTY(double fraccion READ fraccion NOTIFY cambio)
    Q_PROPERTY(QString dosPasos READ dosPasos NOTIFY cambio)
    Q_PROPERTY(bool hayEliminacion READ hayEliminacion NOTIFY cambio)
    Q_PROPERTY(QString eliminacion READ lineaEliminacion NOTIFY cambio)
    Q_PROPERTY(bool puedeEliminar READ puedeEliminar NOTIFY cambio)

public:
    explicit PerfilPageState(QObject *parent = nullptr);

    bool activa() const { return _regreso.activa; }
    void setActiva(bool activa);
    bool hayDatos() const { return _datos.has_value(); }
    const std::optional<QJsonObject> &datos() const { return _datos; }
    QString error() const { return _error.value_or(QString()); }
    bool hayError() const { return _error.has_value(); }

    // ---- what the rows show
    QString nombreMostrado() const;
    QString inicial() const;
    QString correo() const;
    QString empresaLinea() const;
    QString tituloEspacio() const;
    QString lineaUso() const;
    bool hayBarra() const;
    double fraccion() const;
    QString dosPasos() const;
    bool hayEliminacion() const;
    QString lineaEliminacion() const;
    bool puedeEliminar() const;

    // A moment in seconds since the epoch as DD/MM/YYYY, in the local time zone
    // (or the one given).
    static QString _dia(qint64 segundos);
    static QString _dia(qint64 segundos, const QTimeZone &zona);
    // The support address named to people without a company (a build setting).
    static QString correoSoporte();

    // ---- gestures of the view
    Q_INVOKABLE void cargar();
    Q_INVOKABLE void renombrar();
    Q_INVOKABLE void cancelarEliminacion();
    // Opens the service's page at that path in the browser.
    Q_INVOKABLE void web(const QString &ruta);
    Q_INVOKABLE void abrirBloqueados();
    Q_INVOKABLE void abrirEliminar();
    Q_INVOKABLE void salir();

    void iniciar();
    void classBegin() override {}
    void componentComplete() override { iniciar(); }

    // ---- operations (awaitable)
    QCoro::Task<> _cargar();
    QCoro::Task<> _hacer(std::function<QCoro::Task<>()> accion, QString mensaje);
    QCoro::Task<> _nombre();

Q_SIGNALS:
    void cambio();
    void activaChanged();

private:
    qint64 _entero(const char *clave) const;
    // A member in its text form; none when absent or null.
    std::optional<QString> _texto(const char *clave) const;

    Regreso _regreso;
    std::optional<QJsonObject> _datos;
    std::optional<QString> _error;
};
