/*
 * Keeps the one stack of screen names, changed only through the methods here. Each change emits
 * its own signal for the view, then pilaChanged. Every removal emits salio with the depth left,
 * which apilarYEsperar watches. i() creates the object on first use with no parent, and create()
 * gives QML that same object.
 */
#include "shell/navegador.h"

#include <QFile>
#include <QQmlEngine>
#include <qcoro/qcorosignal.h>

namespace {
Navegador *gNav = nullptr;
}

Navegador::Navegador(QObject *parent) : QObject(parent) {}

Navegador &Navegador::i()
{
    if (!gNav)
        gNav = new Navegador(nullptr);
    return *gNav;
}

Navegador *Navegador::create(QQmlEngine *, QJSEngine *)
{
    Navegador *n = &i();
    // C++ ownership keeps the QML engine from deleting the shared object when it lets go of the
    // singleton.
    QQmlEngine::setObjectOwnership(n, QQmlEngine::CppOwnership);
    return n;
}

void Navegador::apilar(const QString &pagina, const QVariantMap &props)
{
    _pila.append(pagina);
    Q_EMIT apilado(pagina, props);
    Q_EMIT pilaChanged();
}

void Navegador::reemplazar(const QString &pagina, const QVariantMap &props)
{
    // On an empty stack nothing is removed, so this pushes the first screen without emitting
    // salio.
    if (!_pila.isEmpty()) {
        _pila.removeLast();
        Q_EMIT salio(int(_pila.size()));
    }
    _pila.append(pagina);
    Q_EMIT reemplazado(pagina, props);
    Q_EMIT pilaChanged();
}

void Navegador::reemplazarTodo(const QString &pagina, const QVariantMap &props)
{
    // salio is emitted once per removed level, so every pending apilarYEsperar sees its own level
    // and finishes.
    while (!_pila.isEmpty()) {
        _pila.removeLast();
        Q_EMIT salio(int(_pila.size()));
    }
    _pila.append(pagina);
    Q_EMIT reemplazadoTodo(pagina, props);
    Q_EMIT pilaChanged();
}

void Navegador::atras()
{
    // The bottom screen is never removed: with one screen or none this does nothing.
    if (_pila.size() <= 1)
        return;
    _pila.removeLast();
    Q_EMIT salio(int(_pila.size()));
    Q_EMIT retirado();
    Q_EMIT pilaChanged();
}

QCoro::Task<> Navegador::apilarYEsperar(QString pagina, QVariantMap props)
{
    // The depth before the push is the depth salio reports once the pushed screen leaves. For
    // example, depth 2 pushes to 3, and atras then emits salio(2). reemplazar on that screen also
    // emits salio(2) and ends the wait.
    const int nivel = int(_pila.size());
    apilar(pagina, props);
    while (true) {
        const int salida = co_await qCoro(this, &Navegador::salio);
        if (salida == nivel)
            co_return;
    }
}

bool Navegador::existePagina(const QString &pagina) const
{
    return QFile::exists(QStringLiteral(":/Vexo/") + pagina + QStringLiteral(".qml"));
}
