#pragma once
// The one navigator through which every screen change passes. It keeps the
// stack of screen names; the root view mirrors it with a StackView.

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

class Navegador : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList pila READ pila NOTIFY pilaChanged)

public:
    explicit Navegador(QObject *parent); // no default: QML must use create()
    static Navegador &i();
    static Navegador *create(class QQmlEngine *, class QJSEngine *);

    QStringList pila() const { return _pila; }
    bool existe() const { return _vista; }

    Q_INVOKABLE void apilar(const QString &pagina, const QVariantMap &props = {});
    Q_INVOKABLE void reemplazar(const QString &pagina, const QVariantMap &props = {});
    Q_INVOKABLE void reemplazarTodo(const QString &pagina, const QVariantMap &props = {});
    // Removes the top screen (the view's back control calls it too).
    Q_INVOKABLE void atras();
    // Pushes a screen and finishes when it leaves the stack.
    QCoro::Task<> apilarYEsperar(QString pagina, QVariantMap props = {});

    // Whether a screen of that name is built into the program.
    Q_INVOKABLE bool existePagina(const QString &pagina) const;

    // The root view says it is there (and gone).
    Q_INVOKABLE void setVista(bool hay) { _vista = hay; }

Q_SIGNALS:
    void pilaChanged();
    void apilado(const QString &pagina, const QVariantMap &props);
    void reemplazado(const QString &pagina, const QVariantMap &props);
    void reemplazadoTodo(const QString &pagina, const QVariantMap &props);
    void retirado();
    void salio(int nivel);

private:
    QStringList _pila;
    bool _vista = false;
};
