#pragma once
// The self-updater. On a schedule it fetches the signed manifest (novedad.h),
// downloads a newer build's installer into its own temporary folder, checks its
// size and SHA-256 against the manifest, and only then announces it (`novedad`,
// watched by the home band and the tray). It installs it by itself when the
// window is hidden and no pass is scanning or uploading, once per build
// ("act_intento"), or at once when the person asks (`aplicar`). Installing
// starts the installer detached and ends the program with code 0.
//
// Everything is silent: a failed check or download leaves no trace and the next
// scheduled check is the retry. On platforms where `disponible` is false every
// operation does nothing.

#include "update/arranque_instalador.h"
#include "update/novedad.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class Actualizador : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hayNovedad READ hayNovedad NOTIFY novedadChanged)
    Q_PROPERTY(QString versionNovedad READ versionNovedad NOTIFY novedadChanged)

public:
    explicit Actualizador(QObject *parent); // no default: QML must use create()
    // An updater with its own settings; tests also choose whether it is available.
    Actualizador(AjustesActualizacion ajustes, bool disponible, QObject *parent = nullptr);
    static Actualizador &i();
    static Actualizador *create(class QQmlEngine *, class QJSEngine *);

    // Whether this build updates itself: Windows and macOS, and Linux builds
    // configured with VEXO_ACTUALIZACION_LINUX.
    static bool disponible();

    std::optional<Novedad> novedad() const { return _novedad; }
    std::optional<QString> instalador() const { return _instalador; }
    bool revisando() const { return _revisando; }
    bool hayNovedad() const { return _novedad.has_value(); }
    QString versionNovedad() const { return _novedad ? _novedad->version : QString(); }

    // Publishes (or clears) the update that is ready.
    void publicar(std::optional<Novedad> n);

    // Arms the first check (20 s), the periodic check (6 h) and the automatic
    // installation attempt (10 min). Returns at once.
    void iniciar();
    // One check: manifest, download, verification, then an automatic attempt.
    // Never fails.
    QCoro::Task<> revisar();
    // Streams the installer to `archivo`. None for a status other than 200, a
    // body longer than `tam` (stopped at the first piece past it) or a file that
    // does not match the manifest; throws on a connection or file failure and
    // when no piece arrives within `esperaPedazo`.
    static QCoro::Task<std::optional<QString>> descargar(Novedad novedad, QString archivo,
                                                         std::chrono::milliseconds esperaPedazo = std::chrono::seconds(60));
    // Size and SHA-256 (read as a stream) against the manifest; either letter case.
    static QCoro::Task<bool> _integro(Novedad novedad, QString archivo);
    // Installs the waiting update when the window is hidden, no pass is scanning
    // or uploading and this build was not tried automatically before.
    QCoro::Task<> aplicarSiPuede();
    // Starts the verified installer and ends the program; withdraws the update
    // when the file is gone or changed. Throws when the installer cannot start.
    QCoro::Task<> aplicar(bool oculta);
    // The person asked for the update (home band, tray).
    Q_INVOKABLE void aplicar();

    // Seams: what starts the installer, what ends the program, the sync's status
    // text ("" when the sync is off) and whether the window is visible.
    std::function<void(const QString &, const QStringList &)> arrancar = arrancarInstalador;
    std::function<void(int)> terminar;
    std::function<QString()> situacionSync;
    std::function<bool()> ventanaVisible;
    // Time limits: the whole manifest reply, and between two pieces of the installer.
    std::chrono::milliseconds limiteManifiesto = std::chrono::seconds(20);
    std::chrono::milliseconds esperaPedazo = std::chrono::seconds(60);

    const AjustesActualizacion &ajustes() const { return _ajustes; }
    QTimer *temporizadorRevision() const { return _temporizadorRevision; }
    QTimer *temporizadorAplicacion() const { return _temporizadorAplicacion; }

Q_SIGNALS:
    void novedadChanged();
    void aplicarPedido();

private:
    QCoro::Task<std::optional<Novedad>> _traerManifiesto();
    QCoro::Task<std::optional<QByteArray>> _traer(QString direccion);

    AjustesActualizacion _ajustes;
    bool _disponible;
    std::optional<Novedad> _novedad;
    std::optional<QString> _instalador;
    bool _revisando = false;
    bool _aplicando = false;
    QTimer *_temporizadorRevision = nullptr;
    QTimer *_temporizadorAplicacion = nullptr;
    QNetworkAccessManager _red;
};
