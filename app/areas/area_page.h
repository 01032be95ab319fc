#pragma once
// State of one area's screen: the load of the files classified in the area
// (pending, failed or finished, in the service's order) and the two file
// actions, viewing and downloading, whose failures become snack-bar messages.

#include "service/vexo_item.h"

#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>

class AreaPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString areaId READ areaId WRITE setAreaId NOTIFY cambio)
    Q_PROPERTY(QString nombre READ nombre WRITE setNombre NOTIFY cambio)
    Q_PROPERTY(QString fase READ fase NOTIFY cambio)
    Q_PROPERTY(QString mensaje READ mensaje NOTIFY cambio)
    Q_PROPERTY(QVariantList filas READ filas NOTIFY cambio)

public:
    explicit AreaPageState(QObject *parent = nullptr);

    QString areaId() const { return _areaId; }
    void setAreaId(const QString &id);
    QString nombre() const { return _nombre; }
    void setNombre(const QString &nombre);
    // "cargando", "fallo", "vacio" or "lista".
    QString fase() const { return _fase; }
    QString mensaje() const { return _mensaje; }
    const QList<VexoItem> &items() const { return _items; }
    // One map per item: nombre, icono, color, detalle ("Empresa" or "Mis archivos" · size).
    QVariantList filas() const;

    // The second line of an item's row.
    static QString detalle(const VexoItem &item);

    // Starts a load of the area's files (first drawing and "Reintentar").
    Q_INVOKABLE void traer();
    // Tap on a row: the viewer for items with a view, the download otherwise.
    Q_INVOKABLE void abrir(int fila);
    Q_INVOKABLE void descargar(int fila);

    void classBegin() override {}
    void componentComplete() override { traer(); }

    QCoro::Task<> _traer();
    QCoro::Task<> _intentar(std::function<QCoro::Task<>()> accion);

Q_SIGNALS:
    void cambio();

private:
    QString _areaId;
    QString _nombre;
    QString _fase = QStringLiteral("cargando");
    QString _mensaje;
    QList<VexoItem> _items;
    int _ultimaCarga = 0;
};
