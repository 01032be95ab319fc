#pragma once
// The one gateway between the program and the Vexo service, and the keeper of
// the session. Every service request goes through the single instance Api::i().

#include "service/almacen.h"
#include "service/area.h"
#include "service/fallos.h"
#include "service/vexo_item.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class IngresoNavegador;

using Cabeceras = QList<QPair<QByteArray, QByteArray>>;
using Parametros = QList<QPair<QString, QString>>;

// A reply as the client sees it, with the Authorization header of the request
// that produced it (needed to tell replies of an earlier session apart).
struct Respuesta {
    int estado = 0;
    QByteArray cuerpo;
    QByteArray tipoContenido;
    QByteArray autorizacion;
    QByteArray ubicacion;
};

// A file chosen by the person: a name and either a path on disk or its bytes.
struct ArchivoElegido {
    QString nombre;
    QString ruta;
    QByteArray contenido;
};

class Api : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString nombre READ nombre NOTIFY nombreChanged)
    Q_PROPERTY(bool conectado READ conectado NOTIFY sesionChanged)

public:
    Api(const QString &urlBase, std::shared_ptr<AlmacenProtegido> almacen, QObject *parent = nullptr);
    ~Api() override;

    // The process-wide instance. Created on first use with the build's base URL
    // and the user's protected store, unless one was installed before.
    static Api &i();
    static void instalar(Api *api);

    // Throws std::invalid_argument for a base that is not https and not loopback.
    static void comprobarBase(const QString &urlBase);

    QString urlBase() const { return _base; }
    QString nombre() const { return _nombre; }
    std::optional<QString> token() const { return _token; }
    bool conectado() const { return _token.has_value(); }
    AlmacenProtegido &almacen() { return *_almacen; }

    std::function<QCoro::Task<>()> alExpirar;
    void setIngresoNavegador(IngresoNavegador *facilidad) { _ingreso = facilidad; }
    IngresoNavegador *ingresoNavegador() const { return _ingreso; }

    // ---- core
    Cabeceras _auth() const;
    Cabeceras _jsonAuth() const;
    static Parametros _amb(const QString &ambito);
    QCoro::Task<Respuesta> _pedir(QByteArray metodo, QString ruta, Parametros consulta = {}, Cabeceras cabeceras = {},
                                  QByteArray cuerpo = {}, bool seguirRedirecciones = true, int limiteMs = 0);
    QCoro::Task<Respuesta> _pedirMultipart(QString ruta, Parametros campos, ArchivoElegido archivo);
    QCoro::Task<Respuesta> _recibir(QNetworkReply *reply, QByteArray autorizacion, int limiteMs = 0);
    QNetworkRequest _pedido(const QString &ruta, const Parametros &consulta, const Cabeceras &cabeceras) const;
    QJsonValue _json(const Respuesta &r);
    void _expirar(const Respuesta &r);
    static QByteArray formulario(const Parametros &campos);
    // Query parameters in order, each key and value percent-encoded.
    static QByteArray consultaCodificada(const Parametros &consulta);
    static std::optional<QString> _idDe(const Respuesta &r);

    // ---- session and store
    QCoro::Task<bool> cargarSesion();
    QCoro::Task<> guardarPref(QString nombre, std::optional<QString> valor);
    QCoro::Task<std::optional<QString>> leerPref(QString nombre);
    QCoro::Task<> _guardar(QString token, QString nombre);
    QCoro::Task<std::optional<QString>> empresaActiva();
    QCoro::Task<> logout();
    QCoro::Task<> _borrarSesion();

    // ---- sign-in
    QCoro::Task<> login(QString usuario, QString clave);
    QCoro::Task<> loginNavegador();
    static QString _dispositivo();
    int limiteNavegadorS = 300;
    int limiteIdentidadMs = 10000;

    // ---- files
    // A listing reply this large or larger (some 12,000 items, about 30 ms of
    // reading and sorting) is read and sorted on a worker thread, so the window
    // keeps drawing while a big folder loads. Smaller ones are read at once:
    // items made on another thread hold more memory (its allocator keeps pages
    // of its own).
    qsizetype listadoEnHiloDesde = 2 * 1024 * 1024;
    QCoro::Task<QList<VexoItem>> listar(std::optional<QString> carpetaId, QString ambito = {});
    QCoro::Task<> subir(std::optional<QString> carpetaId, ArchivoElegido archivo, QString ambito = {});
    QCoro::Task<QString> subirRuta(std::optional<QString> carpetaId, QString ruta, QString nombre, QString ambito = {});
    QCoro::Task<QString> crearCarpeta(std::optional<QString> carpetaId, QString nombre, QString ambito = {});
    QCoro::Task<> renombrar(QString id, QString nombre, QString ambito = {});
    QCoro::Task<> eliminar(QString id, QString ambito = {});
    QCoro::Task<QUrl> urlDescarga(QString id, QString ambito = {}, bool ver = false);
    QCoro::Task<QString> enlaceCompartir(VexoItem item);
    QCoro::Task<> asignarArea(VexoItem item, std::optional<QString> areaId, QString ambito = {});
    QCoro::Task<> reportarArchivo(QString id, QString motivo);
    QCoro::Task<> bloquear(QString id);
    QCoro::Task<> desbloquear(QString id);
    QCoro::Task<QList<QJsonObject>> bloqueados();

    // ---- areas
    QCoro::Task<Areas> areas();
    QCoro::Task<QList<VexoItem>> archivosDeArea(QString id);

    // ---- assistant
    // The AI providers named to the person before their files are read.
    QCoro::Task<QStringList> proveedoresIa();
    // One question; none for all readable areas / a new conversation (sent as null).
    // Fails with ApiError "La respuesta tardó demasiado. Intente de nuevo." after
    // limitePreguntaMs; the request then runs on and its reply is dropped unread.
    QCoro::Task<QJsonObject> preguntar(QString mensaje, std::optional<QString> areaId,
                                       std::optional<QString> conversacionId);
    int limitePreguntaMs = 110000;
    QCoro::Task<QList<QJsonObject>> conversaciones();
    QCoro::Task<QJsonObject> conversacion(QString id);
    QCoro::Task<> reportarRespuesta(QString conversacionId, QString texto, QString motivo);

    // ---- account and area management (api_cuenta.cpp)
    QCoro::Task<QJsonObject> perfil();
    // The local name changes only after the service took the new one.
    QCoro::Task<> guardarNombre(QString nombre);
    QCoro::Task<> codigoEliminar();
    QCoro::Task<> eliminarCuenta(QString codigo);
    QCoro::Task<> cancelarEliminacion();
    QCoro::Task<> crearArea(QString nombre);
    QCoro::Task<> borrarArea(QString id);
    QCoro::Task<> leerArea(QString id, bool leer);

    QNetworkAccessManager &red() { return _red; }

    // A request without a time limit of its own fails as a connection failure
    // once no byte has moved either way for this long; a transfer that keeps
    // moving, however large or slow, is never cut.
    static constexpr int kLimiteQuietoMs = 60000;
    int limiteQuietoMs = kLimiteQuietoMs;

    // The process is ending: every request in flight is aborted (its caller gets
    // a connection failure) and no new one is sent.
    void cortarTodo();
    bool cortado() const { return _cortado; }

Q_SIGNALS:
    void nombreChanged();
    void sesionChanged();
    // A file upload was sent; its reply reports the bytes sent (uploadProgress).
    void subidaEnviada(QNetworkReply *reply);

private:
    void _fijarSesion(std::optional<QString> token, QString nombre);

    QString _base;
    std::shared_ptr<AlmacenProtegido> _almacen;
    std::optional<QString> _token;
    QString _nombre;
    QNetworkAccessManager _red;
    IngresoNavegador *_ingreso = nullptr;
    bool _cortado = false;
};
