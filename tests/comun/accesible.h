#pragma once
// What assistive technology is offered of a window, read in-process through
// QAccessible: the controls without a name, and the items exposed while they are
// not on screen (hidden, or inside something hidden). The offscreen twin of the
// AT-SPI check in tests/shell/lector_pantalla.py.

#include <QAccessible>
#include <QStringList>
#include <QWindow>

namespace accesible {

inline bool esControl(QAccessible::Role rol)
{
    switch (rol) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Link:
    case QAccessible::ListItem:
        return true;
    default:
        return false;
    }
}

// The name a screen reader gets. Controls copy their text (pages their title)
// into it only where the platform runs an accessibility bridge; offscreen there
// is none, so those are read here as the bridge would.
inline QString nombre(QAccessibleInterface *i)
{
    QString n = i->text(QAccessible::Name);
    if (n.trimmed().isEmpty() && i->object()) {
        for (const char *propiedad : {"text", "title"}) {
            const QVariant v = i->object()->property(propiedad);
            if (v.typeId() == QMetaType::QString && !v.toString().trimmed().isEmpty())
                return v.toString();
        }
    }
    return n;
}

inline QString describir(QAccessibleInterface *i)
{
    QStringList partes;
    for (QAccessibleInterface *n = i; n; n = n->parent()) {
        const QString objeto = n->object() ? n->object()->objectName() : QString();
        partes.prepend(QStringLiteral("%1«%2»%3")
                           .arg(int(n->role()))
                           .arg(nombre(n), objeto.isEmpty() ? QString() : QLatin1Char('#') + objeto));
        if (n->role() == QAccessible::Window)
            break;
    }
    return partes.join(QStringLiteral(" / "));
}

struct Informe {
    QStringList sinNombre; // controls a screen reader cannot name
    QStringList ocultos;   // exposed though not on screen
    int controles = 0;
};

inline void recorrer(QAccessibleInterface *i, Informe &informe, int profundidad = 0)
{
    if (!i || profundidad > 200)
        return;
    for (int k = 0; k < i->childCount(); ++k) {
        QAccessibleInterface *h = i->child(k);
        if (!h || !h->isValid())
            continue;
        if (h->state().invisible) {
            informe.ocultos << describir(h);
            continue;
        }
        if (esControl(h->role())) {
            ++informe.controles;
            // Qt never names a password field; its label goes in the description.
            const QString dicho = h->state().passwordEdit && nombre(h).isEmpty() ? h->text(QAccessible::Description)
                                                                                  : nombre(h);
            if (dicho.trimmed().isEmpty())
                informe.sinNombre << describir(h);
        }
        recorrer(h, informe, profundidad + 1);
    }
}

// The window must be shown; accessibility is switched on for the process.
inline Informe leer(QWindow *ventana)
{
    QAccessible::setActive(true);
    Informe informe;
    recorrer(QAccessible::queryAccessibleInterface(ventana), informe);
    return informe;
}

} // namespace accesible
