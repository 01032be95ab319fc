#include "tray/icono_bandeja.h"

#include <QCursor>
#include <QImageReader>
#include <QPixmap>

IconoBandejaQt::IconoBandejaQt(QObject *parent) : IconoBandeja(parent)
{
    _icono.setIcon(imagen());
    _icono.setContextMenu(&_menu);
    // Pressing either button pops the menu up (Qt reports the press, not the release).
    connect(&_icono, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason motivo) {
        if (motivo == QSystemTrayIcon::Trigger || motivo == QSystemTrayIcon::Context)
            Q_EMIT pulsado();
    });
    _buscar.setInterval(2000);
    connect(&_buscar, &QTimer::timeout, this, [this] {
        if (!hayBandeja())
            return;
        _buscar.stop();
        // Placed again now that there is somewhere to place it.
        _icono.hide();
        _icono.show();
    });
}

IconoBandejaQt::~IconoBandejaQt()
{
    _icono.setContextMenu(nullptr);
}

QIcon IconoBandejaQt::imagen()
{
    // Read as PNG by name: a reader left to guess the format would first load
    // every image plugin installed, which start-up waits for.
    QIcon icono;
    for (int lado : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImageReader lector(QStringLiteral(":/bandeja/tray-%1.png").arg(lado), "png");
        lector.setAutoDetectImageFormat(false);
        icono.addPixmap(QPixmap::fromImage(lector.read()));
    }
    return icono;
}

bool IconoBandejaQt::hayBandeja() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void IconoBandejaQt::mostrar()
{
    _quitado = false;
    _icono.show();
    if (!hayBandeja())
        _buscar.start();
}

void IconoBandejaQt::ponerAyuda(const QString &texto)
{
    _icono.setToolTip(texto);
}

void IconoBandejaQt::ponerMenu(const QList<EntradaMenu> &entradas)
{
    _menu.clear();
    for (const EntradaMenu &e : entradas) {
        if (e.separador) {
            _menu.addSeparator();
            continue;
        }
        // "&" would mark a keyboard accelerator; file names in the status keep theirs.
        QAction *accion = _menu.addAction(QString(e.texto).replace(QLatin1Char('&'), QStringLiteral("&&")));
        accion->setEnabled(e.activa);
        if (!e.clave.isEmpty()) {
            const QString clave = e.clave;
            connect(accion, &QAction::triggered, this, [this, clave] { Q_EMIT elegido(clave); });
        }
    }
}

void IconoBandejaQt::mostrarMenu()
{
    if (!_quitado && !_menu.isVisible())
        _menu.popup(QCursor::pos());
}

void IconoBandejaQt::quitar()
{
    _quitado = true;
    _buscar.stop();
    _menu.hide();
    _icono.hide();
}
