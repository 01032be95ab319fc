#pragma once
// The protected store: text values under text keys, private to the user,
// encrypted at rest and kept across runs. The service client is its only user.

#include "platform/lectura_acotada.h"
#include "platform/llavero.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AlmacenProtegido {
public:
    virtual ~AlmacenProtegido() = default;
    virtual QCoro::Task<std::optional<QString>> leer(QString clave) = 0;
    virtual QCoro::Task<> escribir(QString clave, QString valor) = 0;
    virtual QCoro::Task<> quitar(QString clave) = 0;
    virtual QCoro::Task<> vaciar() = 0;
};

// Where the store's 32-byte encryption key comes from. `hayAlmacen` says a
// store sealed with some key exists: a source never makes a new key for it
// unless that key is known to be gone. Throws FalloClave when the key cannot
// be had now.
class FuenteClave {
public:
    virtual ~FuenteClave() = default;
    virtual QCoro::Task<QByteArray> clave(bool hayAlmacen) = 0;
};

// The key in the system keyring, or in a 0600 key file where no keyring keeps
// it. A key file, once made, stays in use, so a keyring that appears later does
// not orphan the store. A new key is made only when the keyring says it holds
// no such entry, or when there is no store yet; a keyring that is locked,
// busy, refuses or is missing while a store exists leaves store and key alone.
// The first request waits for a busy keyring (it may not be unlocked yet right
// after log-in), asking again after each of `pausasMs`; later ones ask once.
class ClaveDelSistema : public FuenteClave {
public:
    // No llavero: the key lives in the key file only.
    ClaveDelSistema(QString archivoClave, std::shared_ptr<Llavero> llavero);
    QCoro::Task<QByteArray> clave(bool hayAlmacen) override;

    QList<int> pausasMs = {250, 750, 1500, 2500};
    int limiteMs = 5000; // for one answer of the keyring

private:
    QByteArray _deArchivo(bool crear);
    QCoro::Task<Llavero::Lectura> _preguntar();
    QString _archivo;
    std::shared_ptr<Llavero> _llavero;
    QByteArray _clave;
    bool _esperado = false;
};

// One file holding the JSON object of every key, sealed with libsodium's
// secretbox and replaced atomically on each change. A file that cannot be read
// or opened, or that is no regular file of a store's size (a FIFO, a device,
// a huge file), counts as an empty store and is replaced by the next write. A
// folder in its place is never replaced: every call fails with FalloArchivo
// naming the path.
class AlmacenCifrado : public AlmacenProtegido {
public:
    AlmacenCifrado(QString archivo, std::shared_ptr<FuenteClave> fuente);

    QCoro::Task<std::optional<QString>> leer(QString clave) override;
    QCoro::Task<> escribir(QString clave, QString valor) override;
    QCoro::Task<> quitar(QString clave) override;
    QCoro::Task<> vaciar() override;

    static QString rutaPorDefecto();
    static QString rutaClavePorDefecto();
    static std::shared_ptr<AlmacenCifrado> delUsuario();

private:
    // The file's bytes, read only from a regular file of a store's size.
    // Throws FalloArchivo when a folder stands at the path.
    LecturaAcotada _leer() const;
    // A file that starts like a store: sealed with some key.
    bool _hayAlmacen() const;
    QCoro::Task<> _abrir();
    QCoro::Task<> _guardar();

    QString _archivo;
    std::shared_ptr<FuenteClave> _fuente;
    QByteArray _clave;
    QJsonObject _datos;
    bool _abierto = false;
};

// The store of the person using this computer, as this platform keeps it: the
// program and vexo-cli share it.
std::shared_ptr<AlmacenProtegido> almacenDelUsuario();

// In-memory store for tools and tests that must not touch the user's files.
class AlmacenMemoria : public AlmacenProtegido {
public:
    QCoro::Task<std::optional<QString>> leer(QString clave) override;
    QCoro::Task<> escribir(QString clave, QString valor) override;
    QCoro::Task<> quitar(QString clave) override;
    QCoro::Task<> vaciar() override;
    QJsonObject datos;
};
