#pragma once
// A signed build published on the scripted responder: a test key pair, the
// manifest and its signature under /descargas/, and the installer itself.

#include "responder.h"

#include "update/novedad.h"

#include <QCryptographicHash>
#include <sodium.h>

class Publicacion {
public:
    Publicacion()
    {
        if (sodium_init() < 0)
            qFatal("libsodium");
        crypto_sign_keypair(_pk, _sk);
    }

    // The updater's settings for this key, a service at `base` and running build 8.
    AjustesActualizacion ajustes(const QString &base) const
    {
        return {base, QByteArray(reinterpret_cast<const char *>(_pk), sizeof _pk), 8};
    }

    // Publishes build 9 ("1.2") whose installer is `cuerpo`; the installer's
    // reply may be scripted otherwise (a wrong body, a stall, a status).
    void publicar(Responder &srv, const QByteArray &cuerpo, RespuestaGuion instalador = {}) const
    {
        const QByteArray manifiesto = "{\"windows\": {\"compilacion\": 9, \"version\": \"1.2\", \"url\": \""
            + srv.base().toUtf8() + "/descargas/Vexo-9.exe\", \"sha256\": \""
            + QCryptographicHash::hash(cuerpo, QCryptographicHash::Sha256).toHex() + "\", \"tam\": "
            + QByteArray::number(cuerpo.size()) + "}}";
        srv.siempre("/descargas/version.json", 200, manifiesto);
        srv.siempre("/descargas/version.json.sig", 200, firmar(manifiesto) + "\n", "text/plain");
        if (instalador.cuerpo.isEmpty())
            instalador.cuerpo = cuerpo;
        instalador.tipo = "application/octet-stream";
        srv.siempre("/descargas/Vexo-9.exe", instalador);
    }

    QByteArray firmar(const QByteArray &datos) const
    {
        unsigned char firma[crypto_sign_BYTES];
        crypto_sign_detached(firma, nullptr, reinterpret_cast<const unsigned char *>(datos.constData()), datos.size(), _sk);
        return QByteArray(reinterpret_cast<const char *>(firma), sizeof firma).toBase64();
    }

private:
    unsigned char _pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char _sk[crypto_sign_SECRETKEYBYTES];
};
