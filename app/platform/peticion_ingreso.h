#pragma once
// Reading the request a browser sends to the loopback sign-in listener: a pure
// function over the bytes received so far, so the listener never holds more
// than one capped head per connection and never trusts what it was sent.

#include <QByteArray>
#include <QByteArrayView>

struct PeticionIngreso {
    enum class Estado {
        Incompleta, // no blank line yet and still under the cap: wait for more
        Lista,      // a whole head with a usable request line
        Invalida,   // not an HTTP request this listener can answer: 400
        Grande,     // head over kCabeceraMaxima: 431
    };
    Estado estado = Estado::Incompleta;
    QByteArray metodo;
    QByteArray destino;  // the request target as sent: path and query
    QByteArray ruta;     // the target up to its "?" (starts with "/")
};

inline constexpr qsizetype kCabeceraMaximaIngreso = 16 * 1024;

// `datos`: everything received on one connection so far.
PeticionIngreso leerPeticionIngreso(QByteArrayView datos);
