/*
 * Declares the type-colour function and the Estilo singleton. Its brand colours are CONSTANT,
 * while each theme colour picks its dark or light value from oscuro() every time it is read, so
 * nothing is cached when the desktop switches. Every theme property notifies through the single
 * cambio signal, so QML rereads all of them when either the dark setting or reduced motion
 * changes. QML reaches the instance through create() and C++ through i(); both return the same
 * object.
 */
#pragma once
// Themes, brand colours and the type colours, for C++ and QML alike.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// Colour of an item by the type its name's extension tells (folders have their own).
QColor colorTipo(const QString &nombre, bool carpeta);

class Estilo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool oscuro READ oscuro NOTIFY cambio)
    Q_PROPERTY(bool movimientoReducido READ movimientoReducido NOTIFY cambio)
    Q_PROPERTY(QColor azulClaro READ azulClaro CONSTANT)
    Q_PROPERTY(QColor azul READ azul CONSTANT)
    Q_PROPERTY(QColor azulProfundo READ azulProfundo CONSTANT)
    Q_PROPERTY(QColor verde READ verde CONSTANT)
    Q_PROPERTY(QColor fondo READ fondo NOTIFY cambio)
    Q_PROPERTY(QColor texto READ texto NOTIFY cambio)
    Q_PROPERTY(QColor textoSuave READ textoSuave NOTIFY cambio)
    Q_PROPERTY(QColor campo READ campo NOTIFY cambio)
    Q_PROPERTY(QColor tarjeta READ tarjeta NOTIFY cambio)
    Q_PROPERTY(QColor error READ error NOTIFY cambio)
    Q_PROPERTY(QColor contenedorError READ contenedorError NOTIFY cambio)
    Q_PROPERTY(QColor contenedorPrimario READ contenedorPrimario NOTIFY cambio)
    Q_PROPERTY(QColor superficie READ superficie NOTIFY cambio)
    Q_PROPERTY(QString iconos READ iconos CONSTANT)

public:
    // i() passes a null parent, so the instance lives until the process ends.
    explicit Estilo(QObject *parent); // no default: QML must use create()
    static Estilo &i();
    static Estilo *create(class QQmlEngine *, class QJSEngine *);

    bool oscuro() const;
    bool movimientoReducido() const;
    QColor azulClaro() const { return QColor(0x5A, 0xA9, 0xFF); }
    QColor azul() const { return QColor(0x3B, 0x6C, 0xF6); }
    QColor azulProfundo() const { return QColor(0x1A, 0x1A, 0xE6); }
    QColor verde() const { return QColor(0x16, 0xA3, 0x4A); }
    // Computed on each read from the current dark setting; the light value is the one used until
    // Apariencia reports dark.
    QColor fondo() const { return oscuro() ? QColor(0x0B, 0x10, 0x20) : QColor(0xF5, 0xF8, 0xFF); }
    QColor texto() const { return oscuro() ? QColor(0xE3, 0xE6, 0xF0) : QColor(0x25, 0x25, 0x25); }
    QColor textoSuave() const { return oscuro() ? QColor(0xA9, 0xB1, 0xC6) : QColor(0x5E, 0x63, 0x70); }
    QColor campo() const { return oscuro() ? QColor(0x1A, 0x21, 0x38) : QColor(Qt::white); }
    QColor tarjeta() const { return oscuro() ? QColor(0x14, 0x1A, 0x2E) : QColor(Qt::white); }
    QColor superficie() const { return oscuro() ? QColor(0x12, 0x18, 0x2B) : QColor(Qt::white); }
    QColor error() const { return oscuro() ? QColor(0xFF, 0xB4, 0xAB) : QColor(0xBA, 0x1A, 0x1A); }
    QColor contenedorError() const { return oscuro() ? QColor(0x93, 0x00, 0x0A) : QColor(0xFF, 0xDA, 0xD6); }
    QColor contenedorPrimario() const { return oscuro() ? QColor(0x1E, 0x33, 0x7A) : QColor(0xDC, 0xE1, 0xFF); }
    // The font family name that QML uses for its icon glyphs.
    QString iconos() const { return QStringLiteral("Material Icons"); }

    // Forwards to the free function so that QML can colour items; the :: prefix keeps this member
    // from calling itself.
    Q_INVOKABLE QColor colorTipo(const QString &nombre, bool carpeta) const { return ::colorTipo(nombre, carpeta); }

Q_SIGNALS:
    // Emitted for both appearance changes; oscuro, movimientoReducido and every theme colour share
    // it.
    void cambio();
};
