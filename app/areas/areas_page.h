#pragma once
// State of the areas screen: the last list of areas the service gave, whether
// the person may manage them, a change in progress and the last load failure;
// and the screen's operations: load, create, delete, switch AI reading, open.
// Every change asks first, then reloads the list whatever its outcome, so the
// switches always show what the service holds.

#include "service/area.h"

#include "shell/regreso.h"

#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AreasPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool activa READ activa WRITE setActiva NOTIFY activaChanged)
    Q_PROPERTY(bool hayLista READ hayLista NOTIFY cambio)
    Q_PROPERTY(QVariantList areas READ areasQml NOTIFY cambio)
    Q_PROPERTY(bool gestionar READ gestionar NOTIFY cambio)
    Q_PROPERTY(bool ocupado READ ocupado NOTIFY cambio)
    Q_PROPERTY(QString error READ error NOTIFY cambio)
    Q_PROPERTY(bool hayError READ hayError NOTIFY cambio)

public:
    explicit AreasPageState(QObject *parent = nullptr);

    bool activa() const { return _regreso.activa; }
    void setActiva(bool activa);
    bool hayLista() const { return _listaAreas.has_value(); }
    const std::optional<QList<Area>> &listaAreas() const { return _listaAreas; }
    // One map per area: id, nombre, leer, detalle (the card's second line).
    QVariantList areasQml() const;
    bool gestionar() const { return _gestionar; }
    bool ocupado() const { return _ocupado; }
    QString error() const { return _error.value_or(QString()); }
    bool hayError() const { return _error.has_value(); }

    // The confirmation body for switching AI reading on, naming the providers.
    static QString cuerpoEncender(const QStringList &proveedores);

    // ---- gestures of the view
    Q_INVOKABLE void cargar();
    Q_INVOKABLE void crear();
    Q_INVOKABLE void borrar(int fila);
    // `valor` is the state the switch was moved to.
    Q_INVOKABLE void leer(int fila, bool valor);
    // Pushes the area screen over the home shell (also while a change runs).
    Q_INVOKABLE void abrir(int fila);

    // The first load; the QML engine calls it when the page is built.
    void iniciar();
    void classBegin() override {}
    void componentComplete() override { iniciar(); }

    // ---- operations (awaitable)
    QCoro::Task<> _cargar();
    QCoro::Task<> _hacer(std::function<QCoro::Task<>()> accion, QString mensaje);
    QCoro::Task<bool> _confirmar(QString titulo, QString cuerpo, QString accion);
    QCoro::Task<> _crear();
    QCoro::Task<> _borrar(Area area);
    QCoro::Task<> _leer(Area area, bool valor);

Q_SIGNALS:
    void cambio();
    void activaChanged();

private:
    const Area *_area(int fila) const;

    Regreso _regreso;
    std::optional<QList<Area>> _listaAreas;
    bool _gestionar = false;
    bool _ocupado = false;
    std::optional<QString> _error;
};
