#pragma once
// The system keyring as the protected store uses it: one secret under a fixed
// name, read and written. Each answer says what the keyring said, because the
// store must tell "there is no such entry" (a new key may be made) from a
// keyring that is locked, busy, refused or missing (the key it holds may
// still be there: nothing may replace it).

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include <memory>

class Llavero {
public:
    enum class Estado {
        Hecho,      // read or written
        NoHay,      // no such entry
        Ocupado,    // locked, busy, or no answer in time: asking again may help
        Negado,     // the person or the system refused access
        SinLlavero, // no keyring on this system
    };
    struct Lectura {
        Estado estado = Estado::Ocupado;
        QByteArray datos;
    };

    virtual ~Llavero() = default;
    // Each call gives up after limiteMs without an answer (Ocupado).
    virtual QCoro::Task<Lectura> leer(int limiteMs) = 0;
    virtual QCoro::Task<Estado> escribir(QByteArray datos, int limiteMs) = 0;

    // The desktop's keyring (Secret Service, KWallet, Keychain, Credential
    // Manager), never a plain-text fallback.
    static std::shared_ptr<Llavero> delSistema();
};
