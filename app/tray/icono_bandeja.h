#pragma once
// The tray-icon service: an icon with a tooltip in the desktop's notification
// area, a context menu of keyed items, and the person's presses and choices.
// IconoBandejaQt is the real one (Qt's tray icon: XEmbed trays, StatusNotifier
// where the desktop has it, the Windows notification area); tests use a fake.

#include <QList>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

// One row of the menu: a separator, or an item with its key, label and whether
// it can be chosen. Items without key are labels.
struct EntradaMenu {
    QString clave;
    QString texto;
    bool activa = false;
    bool separador = false;
    bool operator==(const EntradaMenu &) const = default;
};

class IconoBandeja : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether the desktop offers a tray area right now.
    virtual bool hayBandeja() const = 0;
    // Shows the icon, from now on and as soon as a tray area appears.
    virtual void mostrar() = 0;
    virtual void ponerAyuda(const QString &texto) = 0;
    // Replaces the whole menu.
    virtual void ponerMenu(const QList<EntradaMenu> &entradas) = 0;
    virtual void mostrarMenu() = 0;
    // Removes the icon.
    virtual void quitar() = 0;

Q_SIGNALS:
    // The icon was pressed with the left or the right button.
    void pulsado();
    void elegido(const QString &clave);
};

class IconoBandejaQt : public IconoBandeja {
    Q_OBJECT
public:
    explicit IconoBandejaQt(QObject *parent = nullptr);
    ~IconoBandejaQt() override;
    bool hayBandeja() const override;
    void mostrar() override;
    void ponerAyuda(const QString &texto) override;
    void ponerMenu(const QList<EntradaMenu> &entradas) override;
    void mostrarMenu() override;
    void quitar() override;

    // The program's tray icon in every size it ships.
    static QIcon imagen();

private:
    QSystemTrayIcon _icono;
    QMenu _menu;
    // While the desktop has no tray area, looks for one every few seconds.
    QTimer _buscar;
    bool _quitado = false;
};
