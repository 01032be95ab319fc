#pragma once
// What views show of the folder sync: whether it is on, its status text, the
// chip's look, and which service items it uploaded. One instance, shared by
// every view (QML singleton EstadoSync).

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class Sincronizador;

// The chip's form (label, icon, colour) for a state of the sync.
struct FormaChip {
    enum class Tono { Suave, Error, Azul, Verde };
    QString etiqueta;
    QString icono; // Material icon name
    Tono tono = Tono::Suave;
    bool operator==(const FormaChip &) const = default;
};

class EstadoSync : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool activo READ activo NOTIFY cambio)
    Q_PROPERTY(QString situacion READ situacion NOTIFY cambio)
    Q_PROPERTY(QString raiz READ raiz NOTIFY cambio)
    Q_PROPERTY(QString etiqueta READ etiqueta NOTIFY cambio)
    Q_PROPERTY(QString icono READ icono NOTIFY cambio)
    Q_PROPERTY(QColor color READ color NOTIFY cambio)
    // Grows whenever the set of uploaded ids changes; bindings that call
    // sincronizado() read it so they are re-evaluated.
    Q_PROPERTY(int revision READ revision NOTIFY idsCambiaron)

public:
    static EstadoSync &i();
    static EstadoSync *create(QQmlEngine *, QJSEngine *);

    // "Carpeta Vexo" with a crossed-out cloud while off; otherwise the status
    // text, with a warning for errors, circling arrows while it works, and a
    // cloud with a check for the rest.
    static FormaChip forma(bool activo, const QString &situacion);
    static QColor colorDe(FormaChip::Tono tono);

    bool activo() const;
    QString situacion() const;
    QString raiz() const;
    QString etiqueta() const { return _forma().etiqueta; }
    QString icono() const { return _forma().icono; }
    QColor color() const { return colorDe(_forma().tono); }
    int revision() const { return _revision; }

    // True when the folder sync is on and uploaded the service item `id`. The
    // files screen marks a file of the own files with it.
    Q_INVOKABLE bool sincronizado(const QString &id) const;

Q_SIGNALS:
    void cambio();
    void idsCambiaron();

private:
    explicit EstadoSync(QObject *parent = nullptr);
    FormaChip _forma() const;
    void _seguir();

    QPointer<Sincronizador> _motor;
    int _revision = 0;
};
