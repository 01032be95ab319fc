#pragma once
// State of the assistant screen: the request being typed, the conversation on
// show, the areas a question can be limited to, the consent to the AI providers,
// and every operation of the screen (send, open a file, history, reports). The
// QML page only lays this out and forwards gestures.

#include "assistant/burbuja.h"
#include "service/area.h"
#include "shell/regreso.h"

#include <QJsonObject>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AsistentePageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool activa READ activa WRITE setActiva NOTIFY activaChanged)
    Q_PROPERTY(QString pregunta READ pregunta WRITE setPregunta NOTIFY preguntaChanged)
    Q_PROPERTY(ModeloMensajes *modelo READ modelo CONSTANT)
    Q_PROPERTY(bool vacio READ vacio NOTIFY cambio)
    Q_PROPERTY(QVariantList areas READ areasQml NOTIFY cambio)
    Q_PROPERTY(QString areaElegida READ areaElegidaTexto NOTIFY cambio)
    Q_PROPERTY(bool ocupado READ ocupado NOTIFY cambio)
    Q_PROPERTY(bool configurado READ configurado NOTIFY cambio)
    Q_PROPERTY(bool puedeEnviar READ puedeEnviar NOTIFY cambio)

public:
    explicit AsistentePageState(QObject *parent = nullptr);

    // ---- state
    bool activa() const { return _regreso.activa; }
    void setActiva(bool activa);
    QString pregunta() const { return _pregunta; }
    void setPregunta(const QString &texto);
    ModeloMensajes *modelo() { return &_modelo; }
    const QList<QJsonObject> &mensajes() const { return _modelo.mensajes(); }
    bool vacio() const { return _modelo.mensajes().isEmpty(); }
    const QList<Area> &listaAreas() const { return _listaAreas; }
    QVariantList areasQml() const;
    std::optional<QString> areaElegida() const { return _areaElegida; }
    QString areaElegidaTexto() const { return _areaElegida.value_or(QString()); }
    std::optional<QString> conversacionId() const { return _conversacionId; }
    bool ocupado() const { return _ocupado; }
    bool configurado() const { return _configurado; }
    bool permitido() const { return _permitido; }
    bool puedeEnviar() const { return !_ocupado && _configurado && !_pregunta.trimmed().isEmpty(); }

    // ---- gestures of the view
    Q_INVOKABLE void enviar();
    Q_INVOKABLE void elegirArea(const QString &id);      // "" is "Todas las áreas"
    Q_INVOKABLE void sugerir(const QString &prefijo);    // a suggestion of the empty state
    Q_INVOKABLE void nueva();
    Q_INVOKABLE void historial();
    Q_INVOKABLE void reportar(int fila);
    Q_INVOKABLE void abrirCreado(int fila, int k);
    Q_INVOKABLE void abrirFuente(int fila, int k);

    // First load of the areas; the QML engine calls it when the page is built,
    // C++ owners call it themselves.
    void iniciar();
    void classBegin() override {}
    void componentComplete() override { iniciar(); }

    // ---- operations (awaitable)
    QCoro::Task<> _cargarAreas();
    QCoro::Task<bool> _pedirPermiso();
    QCoro::Task<> _enviar();
    void _falla(std::exception_ptr fallo);
    void _bajar();
    void _nueva();
    QCoro::Task<> _abrir(QJsonObject referencia);
    QCoro::Task<> _historial();
    QCoro::Task<> _reportar(QString texto);

    // The consent value of a provider list ("-" when empty) and the dialog's text.
    static QString valorPermiso(const QStringList &proveedores);
    static QString textoPermiso(const QStringList &proveedores);

Q_SIGNALS:
    void cambio();
    void activaChanged();
    void preguntaChanged();
    // The list should scroll to its end once the next frame is drawn.
    void bajarPedido();
    // The request field should take the focus with the cursor at the end.
    void enfocarPedido();

private:
    void _setOcupado(bool ocupado);
    void _setConversacion(std::optional<QString> id);

    Regreso _regreso;
    QString _pregunta;
    ModeloMensajes _modelo;
    QList<Area> _listaAreas;
    std::optional<QString> _areaElegida;
    std::optional<QString> _conversacionId;
    bool _ocupado = false;
    bool _configurado = true;
    bool _permitido = false;
};
