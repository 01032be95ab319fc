#pragma once
// The home shell's state: the current destination and those opened so far.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

class InicioPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int indice READ indice NOTIFY cambio)
    Q_PROPERTY(QVariantList visitadas READ visitadasQml NOTIFY cambio)

public:
    explicit InicioPageState(QObject *parent = nullptr);

    int indice() const { return _indice; }
    QList<int> visitadas() const { return _visitadas; }
    QVariantList visitadasQml() const;

    // Switches to a destination (0 files, 1 assistant, 2 areas, 3 profile).
    Q_INVOKABLE void ir(int indice);
    // A back request: true when the shell absorbed it (back to files).
    Q_INVOKABLE bool atras();
    Q_INVOKABLE void cerrarSesion();

Q_SIGNALS:
    void cambio();

private:
    int _indice = 0;
    QList<int> _visitadas{0};
};

// Signs out: stops the sync, tells the service, wipes the store, shows sign-in.
QCoro::Task<> cerrarSesion();

// The session-expired hook installed at start-up.
QCoro::Task<> sesionExpirada();
