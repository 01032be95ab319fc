// What the folder-sync tests share: a fake service, files with chosen times,
// a scripted dialog seam, and a started vexo-servicio.
#pragma once

#include "platform/interaccion.h"
#include "service/fallos.h"
#include "sync/remoto.h"

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

// A service in memory: folders and files by id, every call written to `registro`.
class RemotoFalso : public RemotoSync {
public:
    struct Item {
        QString id;
        QString nombre;
        bool carpeta = false;
        std::optional<QString> padre;
        QString ruta; // local file uploaded
    };
    QList<Item> items;
    QStringList registro;
    int demoraMs = 0;
    // Called before an upload is accepted; may throw to make it fail.
    std::function<void(const QString &nombre)> alSubir;
    // Called before a listing is answered; may throw.
    std::function<void()> alListar;
    int subidas = 0;

    QString nuevaCarpeta(const QString &nombre, std::optional<QString> padre = std::nullopt);
    const Item *item(const QString &id) const;
    QList<Item> hijos(const std::optional<QString> &padre) const;
    QStringList registrosDe(const QString &operacion) const;

    QCoro::Task<QString> subirRuta(std::optional<QString> carpetaId, QString ruta, QString nombre) override;
    QCoro::Task<QString> crearCarpeta(std::optional<QString> carpetaId, QString nombre) override;
    QCoro::Task<QList<VexoItem>> listar(std::optional<QString> carpetaId) override;
    QCoro::Task<> eliminar(QString id) override;
    QCoro::Task<> renombrar(QString id, QString nombre) override;

private:
    QCoro::Task<> _esperar();
    void _carpetaExiste(const std::optional<QString> &id) const;
    int _siguiente = 100;
};

// Writes a file (creating its folders) and sets its modification time, in
// seconds since 1970 (fractions allowed); by default an hour ago.
void escribir(const QString &ruta, const QByteArray &contenido, std::optional<double> modS = std::nullopt);
void fijarHora(const QString &ruta, qint64 segundos, qint64 nanos);
double haceUnaHora();

// Dialogs answered from a script.
class InteraccionGuionada : public Interaccion {
public:
    std::optional<QString> carpeta;
    QStringList carpetasIniciales; // where each folder dialog was opened
    bool confirma = false;
    QStringList confirmaciones;  // "titulo|texto|boton"
    QStringList avisos;          // "texto" or "!texto" for errors

    QCoro::Task<std::optional<QString>> pedirTexto(QString, QString, QString) override { co_return std::nullopt; }
    QCoro::Task<bool> confirmar(QString titulo, QString texto, QString boton, bool) override
    {
        confirmaciones << titulo + QLatin1Char('|') + texto + QLatin1Char('|') + boton;
        co_return confirma;
    }
    QCoro::Task<std::optional<QString>> elegir(QString, QString, QList<OpcionEleccion>, bool) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<QList<ArchivoElegido>> elegirArchivos(QString) override { co_return {}; }
    QCoro::Task<std::optional<QString>> elegirCarpeta(QString, QString inicio) override
    {
        carpetasIniciales << inicio;
        co_return carpeta;
    }
    void aviso(QString texto, bool error) override { avisos << (error ? QLatin1Char('!') + texto : texto); }
};

// vexo-servicio on a free loopback port with a fresh data folder.
class ServicioSync {
public:
    ~ServicioSync();
    bool iniciar(QString *motivo, int puerto = 0);
    void matar();     // SIGKILL: replies in flight are cut
    QString base() const { return _base; }
    int puerto() const { return _puerto; }
    QString datos() const { return _dir.path(); }
    int comando(const QStringList &args);

private:
    QTemporaryDir _dir;
    QProcess _proceso;
    QString _base;
    int _puerto = 0;
};
