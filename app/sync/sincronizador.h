#pragma once
// Folder sync: the engine that keeps one local folder uploaded to the person's
// own files, and its process-wide lifecycle.
//
// The engine's parts live beside it: the index (indice.h), the walk and its
// filters (recorrido.h), the way to the service (remoto.h), the watcher
// (vigilante.h). Its work is split by topic: the pass (pasada.cpp), the
// mapping of local folders to service folders (carpetas_remotas.cpp), the
// index file (archivo_indice.cpp), the repair of old indexes (reparacion.cpp)
// and the one active engine (ciclo.cpp).

#include "sync/ajustes_sync.h"
#include "sync/indice.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

class RemotoSync;
class Vigilante;
struct ArchivoVisto;
struct Pasada;
class Resolucion;

class Sincronizador : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString situacion READ situacion NOTIFY situacionChanged)
    Q_PROPERTY(QString raiz READ raiz CONSTANT)
    Q_PROPERTY(QString aviso READ aviso NOTIFY avisoChanged)

public:
    // What a sync of a folder would cover.
    struct Medida {
        qint64 archivos = 0;
        qint64 bytes = 0;
    };

    // Talks to the service through Api::i().
    explicit Sincronizador(QString raiz, QObject *parent = nullptr);
    Sincronizador(QString raiz, std::shared_ptr<RemotoSync> remoto, AjustesSync ajustes, QObject *parent = nullptr);
    ~Sincronizador() override;

    static bool disponible();
    static QString porDefecto();
    // A home folder, a drive or a system folder is never a sync root; this is
    // what the person is told when they name one.
    static bool rutaProhibida(const QString &ruta);
    static QString avisoRutaProhibida();
    // Counts at most 20000 files, walking as a pass does.
    static QCoro::Task<Medida> medir(QString ruta);
    static QString _dirDe(const QString &relativa);

    // The walk of a pass (recorrido.h): every file below the folder, produced
    // as it is found, letting the event loop run between batches.
    static QCoro::AsyncGenerator<ArchivoVisto> recorrer(QString carpeta);
    static bool ignorado(const QString &nombre);
    static bool regenerable(const QString &carpeta);

    QString raiz() const { return _raiz; }
    QString situacion() const { return _situacion; }
    // A notice for the person that outlasts the status text, kept while the
    // engine lives: that a damaged index was set aside and the folder's files
    // go up again. Empty when there is nothing to tell.
    QString aviso() const { return _aviso; }
    // The ids of every file the index records as uploaded.
    QSet<QString> idsSubidos() const;
    bool subido(const QString &id) const;

    // Loads the index, starts watching and the timers, then runs a first pass.
    // When the first steps fail the engine stays stopped with "Error: " and
    // the reason as its status.
    QCoro::Task<> iniciar();
    // Stops watching and the timers; a running pass finishes its files in flight.
    QCoro::Task<> detener();
    // One pass; never fails (the outcome is the status text).
    QCoro::Task<> sincronizar();
    // A pass and then each follow-up it schedules (files too recent to take,
    // passes asked for meanwhile), without waiting for watcher or timer: ends
    // when nothing is pending or the engine is stopped.
    QCoro::Task<> sincronizarHastaTerminar();
    // The first steps of iniciar: the folder exists and the index is loaded.
    // Throws when the folder cannot be made, the index cannot be used or
    // written (a folder in its place, a damaged file that cannot be set
    // aside), or the repair fails.
    QCoro::Task<> preparar();

    // Index
    QString _indice() const;
    const IndiceSync &indice() const { return _indiceMem; }
    QCoro::Task<> _cargarIndice();
    QCoro::Task<> _guardarIndice();

    // Folder mapping
    QCoro::Task<std::optional<QString>> _carpetaDe(QString ruta);
    QCoro::Task<QString> _subir(QString relativa, QString ruta, QString nombre);
    QCoro::Task<> _repararPrimeraLetra();

    // State, for the views and tests
    bool corriendo() const { return _corriendo; }
    bool detenido() const { return _detenido; }
    bool listo() const { return _listo; }
    bool vigilando() const;
    const Vigilante *vigilante() const;
    int pasadas() const { return _pasadas; }
    // Time spent saving the index, and saves written, since the engine was made.
    qint64 usGuardando() const { return _usGuardando; }
    int guardados() const { return _guardados; }

    // Lets the engine go once nothing of it runs any more (stopped engines are discarded).
    void descartar();

Q_SIGNALS:
    void situacionChanged();
    void avisoChanged();
    void idsSubidosChanged();
    void pasadaTerminada();
    void _guardadoTerminado();

private:
    friend struct Vida;
    void _ponerSituacion(const QString &texto);
    // The text after "Error: " in the status for a caught failure.
    static QString _motivo(std::exception_ptr fallo);
    void _cambiaronIds();
    QCoro::Task<> _trabajador(std::shared_ptr<Pasada> pasada);
    QCoro::Task<> _resolver(QString ruta, std::shared_ptr<Resolucion> resolucion);
    void _programar(std::chrono::milliseconds en);
    void _terminarTarea();

    QString _raiz;
    std::shared_ptr<RemotoSync> _remoto;
    AjustesSync _ajustes;
    QString _situacion = QStringLiteral("Detenido");
    QString _aviso;
    IndiceSync _indiceMem;
    QPointer<Vigilante> _vigilancia;
    QTimer _espera;
    QTimer _periodico;
    bool _corriendo = false;
    bool _pendiente = false;
    bool _detenido = false;
    bool _listo = false;
    QHash<QString, std::shared_ptr<Resolucion>> _creando;

    // Files dated in the future, as a pass last saw them (size, time in ms).
    QHash<QString, std::pair<qint64, qint64>> _futuros;
    mutable std::optional<QSet<QString>> _ids;

    // Index file bookkeeping: a save of unchanged content over an untouched
    // file is skipped.
    bool _indiceCambiado = true;
    bool _guardando = false;
    struct Huella {
        qint64 inodo = -1, tam = -1, modNs = -1;
        bool operator==(const Huella &) const = default;
    };
    std::optional<Huella> _huella;
    TextoIndice _textoGuardado;
    static std::optional<Huella> _huellaDe(const QString &ruta);

    int _tareas = 0;
    bool _descartado = false;
    int _pasadas = 0;
    qint64 _usGuardando = 0;
    int _guardados = 0;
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

// The configured folder: the preference "sync_ruta", else the default folder.
QCoro::Task<QString> rutaSincronizacion();
// Switches the sync on: the engine for the configured folder, remembered as on.
QCoro::Task<> activarSincronizacion();
// Switches the sync off; with recordar, the preference "sync" goes too.
QCoro::Task<> desactivarSincronizacion(bool recordar = true);
// Makes another folder the sync root, restarting the sync there if it was on.
QCoro::Task<> cambiarCarpetaSincronizada(QString ruta);
