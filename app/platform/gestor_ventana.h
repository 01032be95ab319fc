#pragma once
// The window-manager facility as the logic uses it: prevent or allow closing,
// the close request, show, hide, focus, is-visible and destroy.

#include <QObject>

class Anfitrion;

class GestorVentana : public QObject {
    Q_OBJECT
public:
    explicit GestorVentana(Anfitrion *anfitrion = nullptr, QObject *parent = nullptr);
    static GestorVentana &i();
    static void instalar(GestorVentana *g);

    virtual void prevenirCierre(bool prevenir);
    virtual void mostrar();
    virtual void ocultar();
    virtual void enfocar();
    virtual bool esVisible() const;
    virtual void destruir();

Q_SIGNALS:
    void cierreSolicitado();

private:
    Anfitrion *_anfitrion;
};
