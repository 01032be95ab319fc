#pragma once
// Folder sync: the engine that keeps one local folder uploaded, and its
// process-wide lifecycle. (Interface in place; the engine is being built.)

#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

class Sincronizador : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString situacion READ situacion NOTIFY situacionChanged)
    Q_PROPERTY(QString raiz READ raiz CONSTANT)

public:
    struct Medida {
        qint64 archivos = 0;
        qint64 bytes = 0;
    };

    explicit Sincronizador(QString raiz, QObject *parent = nullptr);

    QString raiz() const { return _raiz; }
    QString situacion() const { return _situacion; }
    QSet<QString> idsSubidos() const { return _idsSubidos; }

    // Runs one pass now.
    QCoro::Task<> sincronizar();

    static QString porDefecto();
    static bool rutaProhibida(const QString &ruta);
    static QCoro::Task<Medida> medir(QString ruta);

Q_SIGNALS:
    void situacionChanged();
    void idsSubidosChanged();

private:
    QString _raiz;
    QString _situacion;
    QSet<QString> _idsSubidos;
};

// The active engine, or none while the sync is off.
Sincronizador *sincronizadorActivo();

// Tells when the active engine appears or goes (for views that follow it).
class AvisosSync : public QObject {
    Q_OBJECT
public:
    static AvisosSync &i();
Q_SIGNALS:
    void activoChanged();
};

QCoro::Task<QString> rutaSincronizacion();
QCoro::Task<> activarSincronizacion();
QCoro::Task<> desactivarSincronizacion(bool recordar = true);
QCoro::Task<> cambiarCarpetaSincronizada(QString ruta);
