#pragma once
// Failures of the program. ApiError is the one error the service client raises
// itself; the other kinds pass through it unchanged, so screens and the sync can
// tell a connection problem from a malformed reply or an unreadable local file.

#include <QByteArray>
#include <QString>
#include <exception>

class ApiError : public std::exception {
public:
    explicit ApiError(QString mensaje, qint64 estado = 0, bool expirada = false)
        : mensaje(std::move(mensaje)), estado(estado), expirada(expirada), _texto(this->mensaje.toUtf8()) {}
    const char *what() const noexcept override { return _texto.constData(); }

    QString mensaje;   // shown to the person unchanged
    qint64 estado;     // HTTP status of the failed reply, 0 otherwise
    bool expirada;     // true only for the session-expired error

private:
    QByteArray _texto;
};

// Base of every failure that is not an ApiError.
class Fallo : public std::exception {
public:
    explicit Fallo(QString detalle) : detalle(std::move(detalle)), _texto(this->detalle.toUtf8()) {}
    const char *what() const noexcept override { return _texto.constData(); }
    QString detalle;

private:
    QByteArray _texto;
};

// The service could not be reached: DNS, refused, reset, unreachable, timed out.
class FalloConexion : public Fallo {
public:
    using Fallo::Fallo;
};

// A successful reply without the shape the operation reads.
class FalloRespuesta : public Fallo {
public:
    using Fallo::Fallo;
};

// A local file could not be read or written.
class FalloArchivo : public Fallo {
public:
    using Fallo::Fallo;
};

// The protected store's key cannot be had now: the keyring is locked, busy,
// refused access or is missing while a store made with its key exists. The
// store and its key are left as they are, so a later start opens them again.
class FalloClave : public Fallo {
public:
    using Fallo::Fallo;
};

// Failure reported by the browser sign-in facility; codigo "CANCELED" is a cancellation.
class FalloNavegador : public Fallo {
public:
    FalloNavegador(QString codigo, QString mensaje) : Fallo(mensaje), codigo(std::move(codigo)), mensaje(std::move(mensaje)) {}
    QString codigo;
    QString mensaje;
};

// What a screen shows of a caught failure: the service's own words for an
// ApiError, the screen's fixed text for anything else.
inline QString textoDeFallo(std::exception_ptr fallo, const QString &otro)
{
    try {
        std::rethrow_exception(fallo);
    } catch (const ApiError &e) {
        return e.mensaje;
    } catch (...) {
        return otro;
    }
}
