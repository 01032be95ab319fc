#pragma once
// A screen of the "Vexo" module shown offscreen in a QQuickView, with the
// look-ups screen tests need: an item by object name (through the items that
// views build too), the texts shown, and the keyboard's focus chain with the
// name each stop gives to assistive technology.

#include "shell/registro.h"

#include <QAccessible>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

class VistaQml {
public:
    std::unique_ptr<QQuickView> vista;

    // Builds the page at `fuente` with these initial properties; false when it failed.
    bool mostrar(const QUrl &fuente, QSize tamano, const QVariantMap &propiedades = {})
    {
        // As with a screen reader running: controls name themselves as they are built.
        QAccessible::setActive(true);
        vista = std::make_unique<QQuickView>();
        registrarVexo(vista->engine());
        vista->setResizeMode(QQuickView::SizeRootObjectToView);
        vista->resize(tamano);
        if (!propiedades.isEmpty())
            vista->setInitialProperties(propiedades);
        vista->setSource(fuente);
        if (vista->status() != QQuickView::Ready) {
            qWarning() << vista->errors();
            return false;
        }
        vista->show();
        return QTest::qWaitForWindowExposed(vista.get());
    }
    // Types the text into the window, one key after another.
    void teclear(const QString &texto) const
    {
        for (const QChar c : texto)
            QTest::keyClick(vista.get(), c.toLatin1());
    }
    QQuickItem *raiz() const { return vista ? vista->rootObject() : nullptr; }

    static QObject *buscarEn(QObject *raiz, const QString &nombre)
    {
        if (!raiz)
            return nullptr;
        if (raiz->objectName() == nombre)
            return raiz;
        for (QObject *hijo : raiz->children()) {
            if (QObject *o = buscarEn(hijo, nombre))
                return o;
        }
        if (auto *item = qobject_cast<QQuickItem *>(raiz)) {
            for (QQuickItem *hijo : item->childItems()) {
                if (hijo->parent() != raiz) {
                    if (QObject *o = buscarEn(hijo, nombre))
                        return o;
                }
            }
        }
        return nullptr;
    }
    QObject *buscar(const QString &nombre) const { return buscarEn(raiz(), nombre); }
    QQuickItem *item(const QString &nombre) const { return qobject_cast<QQuickItem *>(buscar(nombre)); }
    // Shown on screen: visible itself and every ancestor.
    static bool seVe(QQuickItem *i) { return i && i->isVisible() && i->opacity() > 0; }
    bool seVe(const QString &nombre) const { return seVe(item(nombre)); }

    // The texts of visible items, depth first.
    static QStringList textos(QQuickItem *raiz)
    {
        QStringList t;
        if (!raiz || !raiz->isVisible())
            return t;
        if (raiz->property("text").isValid() && !raiz->property("text").toString().isEmpty())
            t.append(raiz->property("text").toString());
        for (QQuickItem *hijo : raiz->childItems())
            t += textos(hijo);
        return t;
    }
    QStringList textos() const { return textos(raiz()); }

    // The visible texts of the page not shown as plain text (the labels that
    // buttons draw for their own fixed text aside).
    static QStringList textosNoPlanos(QQuickItem *raiz)
    {
        QStringList t;
        if (!raiz || !raiz->isVisible() || raiz->inherits("QQuickIconLabel"))
            return t;
        const QVariant formato = raiz->property("textFormat");
        const QString texto = raiz->property("text").toString();
        if (formato.isValid() && !texto.isEmpty() && formato.toInt() != Qt::PlainText
            && raiz->metaObject()->indexOfProperty("font") >= 0 && !raiz->inherits("QQuickTextInput"))
            t.append(texto);
        for (QQuickItem *hijo : raiz->childItems())
            t += textosNoPlanos(hijo);
        return t;
    }

    // The items Tab visits from the window's first focusable one, in order,
    // each with the name assistive technology reads for it.
    QList<QPair<QQuickItem *, QString>> cadenaDeFoco() const
    {
        QList<QPair<QQuickItem *, QString>> cadena;
        QQuickItem *primero = raiz()->nextItemInFocusChain(true);
        QQuickItem *i = primero;
        while (i && cadena.size() < 200) {
            QString nombre;
            if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(i))
                nombre = a->text(QAccessible::Name);
            // A button names itself with its text once a screen reader is
            // listening; offscreen nobody listens, so that step is taken here.
            if (nombre.isEmpty() && i->inherits("QQuickAbstractButton"))
                nombre = i->property("text").toString();
            cadena.append({i, nombre});
            i = i->nextItemInFocusChain(true);
            if (i == primero)
                break;
        }
        return cadena;
    }

    // The names of the stops a person sees, in Tab order.
    QStringList nombresDeFoco() const
    {
        QStringList n;
        for (const auto &[item, nombre] : cadenaDeFoco()) {
            if (seVe(item))
                n.append(nombre);
        }
        return n;
    }
};
