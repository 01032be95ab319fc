/*
 * A QML element whose properties all but `activa` notify through the single `cambio` signal, so
 * one emission makes QML re-read every binding, derived ones included. The views draw from
 * `_modelo`, a member held by value. As a QQmlParserStatus it runs `iniciar` from
 * `componentComplete`, after the engine has assigned the properties set in QML. The invokables
 * return nothing to QML. The underscore-named operations return QCoro tasks that can be awaited in
 * sequence.
 */
#pragma once
// State of the files screen: the scope, the folder path from the scope root, the
// items of the open folder, the search, the view mode, uploads and drag state,
// and every operation of the screen (navigation, item actions, uploads). The QML
// page only lays this out and forwards gestures.

#include "files/modelo_items.h"
#include "service/api.h"
#include "service/vexo_item.h"

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

// Only reached through the QPointer `_motor`, so a forward declaration is enough here.
class Sincronizador;

// QObject must be the first base for moc. Q_INTERFACES registers QQmlParserStatus so the QML
// engine calls `classBegin` and `componentComplete` on it.
class ArchivosPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool activa READ activa WRITE setActiva NOTIFY activaChanged)
    Q_PROPERTY(ModeloItems *modelo READ modelo CONSTANT)
    Q_PROPERTY(QStringList migas READ migas NOTIFY cambio)
    Q_PROPERTY(bool enCarpeta READ enCarpeta NOTIFY cambio)
    Q_PROPERTY(bool cargando READ cargando NOTIFY cambio)
    Q_PROPERTY(QString error READ error NOTIFY cambio)
    Q_PROPERTY(QString filtro READ filtro NOTIFY cambio)
    Q_PROPERTY(QString busqueda READ busqueda NOTIFY cambio)
    Q_PROPERTY(QString subiendo READ subiendo NOTIFY cambio)
    Q_PROPERTY(bool haySubida READ haySubida NOTIFY cambio)
    Q_PROPERTY(bool cuadricula READ cuadricula NOTIFY cambio)
    Q_PROPERTY(QString ambito READ ambito NOTIFY cambio)
    Q_PROPERTY(QString empresa READ empresaTexto NOTIFY cambio)
    Q_PROPERTY(bool hayEmpresa READ hayEmpresa NOTIFY cambio)
    Q_PROPERTY(bool arrastrando READ arrastrando NOTIFY cambio)
    Q_PROPERTY(QString carpetaSync READ carpetaSyncTexto WRITE setCarpetaSync NOTIFY cambio)
    Q_PROPERTY(bool puedeEscribir READ puedeEscribir NOTIFY cambio)
    Q_PROPERTY(QString tituloAmbito READ tituloAmbito NOTIFY cambio)
    Q_PROPERTY(QString titulo READ titulo NOTIFY cambio)
    Q_PROPERTY(QString inicial READ inicial NOTIFY cambio)
    Q_PROPERTY(QString lineaRaiz READ lineaRaiz NOTIFY cambio)
    Q_PROPERTY(QString destino READ destino NOTIFY cambio)
    Q_PROPERTY(QVariantList pestanas READ pestanas NOTIFY cambio)
    Q_PROPERTY(QString cuerpo READ cuerpo NOTIFY cambio)
    Q_PROPERTY(QString vacioIcono READ vacioIcono NOTIFY cambio)
    Q_PROPERTY(QString vacioTitulo READ vacioTitulo NOTIFY cambio)
    Q_PROPERTY(QString vacioDetalle READ vacioDetalle NOTIFY cambio)

public:
    explicit ArchivosPageState(QObject *parent = nullptr);
    ~ArchivosPageState() override;

    // ---- state
    bool activa() const { return _activa; }
    void setActiva(bool activa);
    // The model belongs to this object and dies with it. Callers must not delete or outlive it.
    ModeloItems *modelo() { return &_modelo; }
    const QList<VexoItem> &camino() const { return _camino; }
    const QList<VexoItem> &elementos() const { return _elementos; }
    QList<VexoItem> mostrados() const;
    QStringList migas() const;
    // `_camino` lists the open folders from the scope root down. Empty means the root of the
    // scope.
    bool enCarpeta() const { return !_camino.isEmpty(); }
    bool cargando() const { return _cargando; }
    // Reads as empty text when there is no error. `hayError` tells no error apart from an error
    // whose text is empty.
    QString error() const { return _error.value_or(QString()); }
    bool hayError() const { return _error.has_value(); }
    QString filtro() const { return _filtro; }
    QString busqueda() const { return _busqueda; }
    // The optional form for C++. QML gets `subiendo` as text plus `haySubida`, since an optional
    // cannot cross into QML.
    std::optional<QString> subiendoActual() const { return _subiendo; }
    QString subiendo() const { return _subiendo.value_or(QString()); }
    bool haySubida() const { return _subiendo.has_value(); }
    bool cuadricula() const { return _cuadricula; }
    QString ambito() const { return _ambito; }
    std::optional<QString> empresa() const { return _empresa; }
    QString empresaTexto() const { return _empresa.value_or(QString()); }
    bool hayEmpresa() const { return _empresa.has_value(); }
    bool arrastrando() const { return _arrastrando; }
    std::optional<QString> carpetaSync() const { return _carpetaSync; }
    QString carpetaSyncTexto() const { return _carpetaSync.value_or(QString()); }
    void setCarpetaSync(const QString &ruta);

    // ---- derived values
    std::optional<QString> _carpetaId() const;
    bool _compartido() const { return _ambito == QLatin1String("compartido"); }
    bool _nas() const { return _ambito == QLatin1String("nas"); }
    // False only at the root of the "compartido" scope. Any folder inside it, and every place in
    // the other scopes, is writable.
    bool puedeEscribir() const { return !(_compartido() && _camino.isEmpty()); }
    QString tituloAmbito() const;
    QString primerNombre() const;
    QString titulo() const;
    QString inicial() const;
    QString lineaRaiz() const;
    QString destino() const;
    QVariantList pestanas() const;
    QString cuerpo() const;
    QString vacioIcono() const;
    QString vacioTitulo() const;
    QString vacioDetalle() const;
    bool _sincronizado(const VexoItem &item) const;

    // Static so the model can format dates without a page. ModeloItems uses it for the date after
    // " · ".
    static QString _fecha(const QDateTime &momento);

    // ---- gestures of the view
    Q_INVOKABLE void cargar();
    Q_INVOKABLE void cambiarAmbito(const QString &ambito);
    Q_INVOKABLE void irA(int n);
    Q_INVOKABLE bool atras();
    Q_INVOKABLE void buscar(const QString &texto);
    Q_INVOKABLE void alternarVista();
    Q_INVOKABLE void abrir(int fila);     // tap on a shown item
    Q_INVOKABLE void opciones(int fila);  // dots button, long press, right click
    Q_INVOKABLE void arrastreEntra();
    Q_INVOKABLE void arrastreSale();
    Q_INVOKABLE void soltar(const QList<QUrl> &direcciones);
    Q_INVOKABLE void subir();
    Q_INVOKABLE void nuevaCarpeta();

    // First load and the sync start-up steps; the QML engine calls it when the
    // page is built, C++ owners call it themselves.
    void iniciar();
    void classBegin() override {}
    // Runs once per QML instance, after every property written in QML is in place.
    void componentComplete() override { iniciar(); }

    // ---- operations (awaitable)
    QCoro::Task<> _cargar();
    void _abrirCarpeta(const VexoItem &carpeta);
    void _irA(int n);
    void _cambiarAmbito(const QString &ambito);
    void _manejar(std::exception_ptr fallo);
    void _aviso(const QString &texto, bool error = false);
    // The operation is started by the caller and awaited here.
    QCoro::Task<> _accion(QCoro::Task<> operacion, QString exito);
    QCoro::Task<> _conAviso(QCoro::Task<> operacion, QString otro);
    QCoro::Task<std::optional<QString>> _pedirTexto(QString titulo, QString boton = QStringLiteral("Guardar"),
                                                    QString inicial = {});

    // Each item operation takes its item by value: a coroutine frame outlives the call, and a
    // reference could point at a list entry replaced while the task is suspended.
    QCoro::Task<> _opciones(VexoItem item);
    QCoro::Task<> _ver(VexoItem item);
    QCoro::Task<> _descargar(VexoItem item);
    QCoro::Task<> _copiarEnlace(VexoItem item);
    QCoro::Task<> _elegirArea(VexoItem item);
    QCoro::Task<> _reportar(VexoItem item);
    QCoro::Task<> _bloquear(VexoItem item);
    QCoro::Task<> _renombrar(VexoItem item);
    QCoro::Task<> _eliminar(VexoItem item);

    QCoro::Task<> _subirRutas(QStringList rutas);
    QCoro::Task<> _subir();
    QCoro::Task<> _nuevaCarpeta();

    // Why one file of a batch did not go up, after "nombre: ".
    static QString razonSubida(std::exception_ptr fallo);

Q_SIGNALS:
    // The single notify signal behind almost every property.
    void cambio();
    void activaChanged();

private:
    QCoro::Task<> _pedirEmpresa();
    QCoro::Task<> _leerCarpetaSync();
    QCoro::Task<> _reanudarSync();
    // Uploads one file after another: from their paths, or the picked files when
    // there are no paths.
    QCoro::Task<> _lote(QStringList nombres, QStringList rutas, QList<ArchivoElegido> elegidos);
    // Static, so it cannot touch the page's state; it works only on the values passed to it.
    static QCoro::Task<> _crearCarpeta(std::optional<QString> carpeta, QString nombre, QString ambito);
    void _mostrar();
    void _seguirSync();

    bool _activa = false;
    bool _vistaAntes = false; // has been the destination on show
    bool _iniciado = false;
    // Empty at the scope root; `enCarpeta` and `puedeEscribir` read it.
    QList<VexoItem> _camino;
    QList<VexoItem> _elementos;
    // Where `_elementos` were listed; none while nothing is held.
    struct Origen {
        QString ambito;
        std::optional<QString> carpeta;
        bool operator==(const Origen &) const = default;
    };
    std::optional<Origen> _origen;
    // Starts true, so the page reads as loading before the first load reports anything.
    bool _cargando = true;
    std::optional<QString> _error;
    QString _filtro;
    QString _busqueda;
    std::optional<QString> _subiendo;
    // The grid is the initial view mode.
    bool _cuadricula = true;
    QString _ambito;
    std::optional<QString> _empresa;
    bool _arrastrando = false;
    std::optional<QString> _carpetaSync;

    ModeloItems _modelo;
    int _ultimaCarga = 0;
    // Goes null by itself if the Sincronizador is destroyed, so it never dangles.
    QPointer<Sincronizador> _motor;
    // Kept so the connection to `_motor` can be undone later.
    QMetaObject::Connection _conexionMotor;
};
