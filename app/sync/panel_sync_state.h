#pragma once
// The sync panel's state: the switch, the folder shown under it, the folder
// change with its checks, and the two actions on the running sync.

#include "sync/sincronizador.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>

class PanelSyncState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool activo READ activo NOTIFY cambio)
    Q_PROPERTY(QString situacion READ situacion NOTIFY cambio)
    Q_PROPERTY(QString aviso READ aviso NOTIFY cambio)
    Q_PROPERTY(QString ruta READ ruta NOTIFY cambio)
    Q_PROPERTY(QString carpetaSync READ carpetaSync WRITE setCarpetaSync NOTIFY cambio)
    Q_PROPERTY(bool ocupado READ ocupado NOTIFY cambio)

public:
    explicit PanelSyncState(QObject *parent = nullptr);

    bool activo() const { return sincronizadorActivo() != nullptr; }
    QString situacion() const;
    // The active engine's notice (a damaged index set aside), shown under the status.
    QString aviso() const;
    // The active engine's folder, else the folder last read or chosen, else the default.
    QString ruta() const;
    QString carpetaSync() const { return _carpetaSync; }
    void setCarpetaSync(const QString &ruta);
    bool ocupado() const { return _ocupado; }

    // The switch: on waits for activarSincronizacion, off for desactivarSincronizacion.
    Q_INVOKABLE void cambiarSincronizacion(bool encender);
    // "Cambiar ubicación".
    Q_INVOKABLE void cambiarUbicacion();
    // "Abrir carpeta": the folder in the system's file manager.
    Q_INVOKABLE void abrirCarpeta();
    // "Sincronizar ahora": a pass of the active engine, not waited for.
    Q_INVOKABLE void sincronizarAhora();

    QCoro::Task<> _cambiarSincronizacion(bool encender);
    QCoro::Task<> _cambiarCarpeta();

    // A folder is taken without a question up to 300 files and 2 GiB.
    static bool pideConfirmacion(const Sincronizador::Medida &m);
    static QString textoConfirmacion(const QString &ruta, const Sincronizador::Medida &m);

    // Opens a local folder; QDesktopServices unless a test replaces it.
    std::function<bool(const QUrl &)> abridor;

Q_SIGNALS:
    void cambio();

private:
    void _seguir();
    QString _carpetaSync;
    bool _ocupado = false;
    QPointer<Sincronizador> _motor;
};
