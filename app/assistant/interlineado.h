#pragma once
// Line height for a selectable text: the QML TextEdit has no line-height
// property, so its document's blocks get a proportional height instead. The text
// stays plain text.

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class Interlineado : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *documento READ documento WRITE setDocumento NOTIFY cambio)
    Q_PROPERTY(qreal factor READ factor WRITE setFactor NOTIFY cambio)

public:
    using QObject::QObject;
    QQuickTextDocument *documento() const { return _documento; }
    void setDocumento(QQuickTextDocument *d);
    qreal factor() const { return _factor; }
    void setFactor(qreal f);
    // Applies the height to every block; the page calls it after the text changed.
    Q_INVOKABLE void aplicar();

Q_SIGNALS:
    void cambio();

private:
    void _aplicarYa();
    QPointer<QQuickTextDocument> _documento;
    qreal _factor = 1.0;
};
