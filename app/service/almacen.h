#pragma once
// The protected store: text values under text keys, private to the user,
// encrypted at rest and kept across runs. The service client is its only user.

#include <QByteArray>
#include <QJsonObject>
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

// Where the store's 32-byte encryption key comes from.
class FuenteClave {
public:
    virtual ~FuenteClave() = default;
    virtual QCoro::Task<QByteArray> clave() = 0;
};

// The key in the system keyring (QtKeychain, no insecure fallback); where no
// keyring answers, in a 0600 key file. A key file once created stays in use, so
// a keyring that appears later does not orphan the store.
class ClaveDelSistema : public FuenteClave {
public:
    explicit ClaveDelSistema(QString archivoClave, bool usarLlavero = true);
    QCoro::Task<QByteArray> clave() override;

private:
    QByteArray _deArchivo(bool crear);
    QString _archivo;
    bool _usarLlavero;
    QByteArray _clave;
};

// One file holding the JSON object of every key, sealed with libsodium's
// secretbox and replaced atomically on each change. A file that cannot be read
// or opened counts as an empty store and is replaced by the next write.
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
