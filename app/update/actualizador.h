#pragma once
// The self-updater as the rest of the program sees it: the observable record of
// a verified newer build (novedad), iniciar() and aplicar().

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

struct Novedad {
    Q_GADGET
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(int build MEMBER build)
public:
    QString version;
    int build = 0;
    QString url;
    qint64 tamano = 0;
    QString sha256;
};

class Actualizador : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hayNovedad READ hayNovedad NOTIFY novedadChanged)
    Q_PROPERTY(QString versionNovedad READ versionNovedad NOTIFY novedadChanged)

public:
    explicit Actualizador(QObject *parent); // no default: QML must use create()
    static Actualizador &i();
    static Actualizador *create(class QQmlEngine *, class QJSEngine *);

    std::optional<Novedad> novedad() const { return _novedad; }
    bool hayNovedad() const { return _novedad.has_value(); }
    QString versionNovedad() const { return _novedad ? _novedad->version : QString(); }

    // Publishes (or clears) the available update.
    void publicar(std::optional<Novedad> n);

    // Arms the update timers.
    void iniciar();
    // Installs the available update now.
    Q_INVOKABLE void aplicar();

Q_SIGNALS:
    void novedadChanged();
    void aplicarPedido();

private:
    std::optional<Novedad> _novedad;
};
