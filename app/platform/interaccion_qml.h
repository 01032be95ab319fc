#pragma once
// The dialog seam for people: each request becomes a signal that the Dialogos
// overlay in QML shows, and the waiting coroutine resumes when QML answers with
// responder(). Snack-bar messages are queued here and shown one at a time.

#include "platform/interaccion.h"

#include <QHash>
#include <QObject>
#include <QQueue>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// Where the selection of a one-line prompt's initial text ends: before the last
// "." (so a file name opens with its name part selected), or the whole text when
// there is no "." or it is the first character.
int finSeleccionInicial(const QString &inicial);

class InteraccionQml : public QObject, public Interaccion {
    Q_OBJECT
    QML_NAMED_ELEMENT(InteraccionQml)
    QML_SINGLETON
    Q_PROPERTY(QString avisoTexto READ avisoTexto NOTIFY avisoChanged)
    Q_PROPERTY(bool avisoError READ avisoError NOTIFY avisoChanged)
    Q_PROPERTY(bool avisoVisible READ avisoVisible NOTIFY avisoChanged)

public:
    explicit InteraccionQml(QObject *parent); // no default: QML must use create() and share i()
    ~InteraccionQml() override;
    static InteraccionQml &i();
    static InteraccionQml *create(class QQmlEngine *, class QJSEngine *);

    // The overlay is there: requests go to it from now on.
    Q_INVOKABLE void activar();
    // The overlay is gone: pending requests are answered as dismissed.
    Q_INVOKABLE void retirar();
    // QML's answer to a request (null/undefined: dismissed).
    Q_INVOKABLE void responder(int pedido, const QVariant &valor);
    // The person closed the message on show.
    Q_INVOKABLE void cerrarAviso();

    QString avisoTexto() const { return _aviso.texto; }
    bool avisoError() const { return _aviso.error; }
    bool avisoVisible() const { return _avisoVisible; }

    QCoro::Task<std::optional<QString>> pedirTexto(QString titulo, QString boton, QString inicial) override;
    QCoro::Task<bool> confirmar(QString titulo, QString texto, QString boton, bool peligro = false) override;
    QCoro::Task<std::optional<QString>> elegir(QString titulo, QString encabezado, QList<OpcionEleccion> opciones,
                                               bool enHoja) override;
    QCoro::Task<QList<ArchivoElegido>> elegirArchivos(QString titulo) override;
    QCoro::Task<std::optional<QString>> elegirCarpeta(QString titulo, QString inicio) override;
    void aviso(QString texto, bool error = false) override;
    QCoro::Task<std::optional<QString>> pedirTextoLimitado(QString titulo, QString boton, QString inicial,
                                                           QString etiqueta, int maximo, bool contador) override;
    QCoro::Task<> informar(QString titulo, QString texto, QString boton) override;
    QCoro::Task<bool> confirmarConEnlace(QString titulo, QString texto, QString boton, QString botonNo, QString enlace,
                                         QUrl direccion) override;

    static constexpr int kDuracionAvisoMs = 4000;
    static constexpr int kPausaEntreAvisosMs = 250;

Q_SIGNALS:
    void pedirTextoPedido(int pedido, const QString &titulo, const QString &boton, const QString &inicial,
                          int finSeleccion);
    void confirmarPedido(int pedido, const QString &titulo, const QString &texto, const QString &boton, bool peligro);
    void elegirPedido(int pedido, const QString &titulo, const QString &encabezado, const QVariantList &opciones,
                      bool enHoja);
    void elegirArchivosPedido(int pedido, const QString &titulo);
    void elegirCarpetaPedido(int pedido, const QString &titulo, const QUrl &inicio);
    void pedirTextoLimitadoPedido(int pedido, const QString &titulo, const QString &boton, const QString &inicial,
                                  const QString &etiqueta, int maximo, bool contador);
    void informarPedido(int pedido, const QString &titulo, const QString &texto, const QString &boton);
    void confirmarConEnlacePedido(int pedido, const QString &titulo, const QString &texto, const QString &boton,
                                  const QString &botonNo, const QString &enlace, const QUrl &direccion);
    void respondido(int pedido);
    void avisoChanged();

private:
    struct Aviso {
        QString texto;
        bool error = false;
    };
    int _nuevoPedido();
    QCoro::Task<QVariant> _esperar(int pedido);
    void _siguienteAviso();

    int _ultimo = 0;
    QSet<int> _pendientes;
    QHash<int, QVariant> _respuestas;
    QQueue<Aviso> _cola;
    Aviso _aviso;
    bool _avisoVisible = false;
    QTimer _reloj;
};
