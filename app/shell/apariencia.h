#pragma once
// The desktop's light/dark setting and reduced-motion preference, read from the
// desktop portal (org.freedesktop.appearance color-scheme and GNOME's
// enable-animations) and followed while the program runs. Light with motion when
// no portal answers. Start-up waits for the first reading (a bounded time) before
// it builds the first screen, so the window's first frame is already in the
// desktop's theme.

#include <QObject>
#include <chrono>
#include <qcoro/qcorotask.h>

class Apariencia : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool oscuro READ oscuro NOTIFY oscuroChanged)
    Q_PROPERTY(bool movimientoReducido READ movimientoReducido NOTIFY movimientoReducidoChanged)

public:
    explicit Apariencia(QObject *parent = nullptr);
    static Apariencia &i();

    bool oscuro() const { return _oscuro; }
    bool movimientoReducido() const { return _reducido; }
    void setOscuro(bool v);
    void setMovimientoReducido(bool v);

    // Reads the portal and listens for its changes from then on; finishes when
    // both settings have been answered, or after `tope` when the portal is slow.
    QCoro::Task<> seguirEscritorio(std::chrono::milliseconds tope = std::chrono::milliseconds(1500));

Q_SIGNALS:
    void oscuroChanged();
    void movimientoReducidoChanged();

private Q_SLOTS:
    void _cambio(const QString &espacio, const QString &clave, const class QDBusVariant &valor);

private:
    void _aplicar(const QString &espacio, const QString &clave, const QVariant &valor);
    bool _oscuro = false;
    bool _reducido = false;
};
