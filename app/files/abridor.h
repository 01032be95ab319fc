#pragma once
// The address opener: hands an address to the person's browser. Only http and
// https addresses are opened; anything else is refused without asking the system.

#include <QUrl>
#include <functional>

// What actually opens an address; true when the system took it. Tests replace it.
using Abridor = std::function<bool(const QUrl &)>;
void instalarAbridor(Abridor abridor);

// Opens an http/https address in the external browser; false for any other
// scheme or when the system could not open it.
bool abrirEnNavegador(const QUrl &direccion);

// Whether an address may be handed to the browser or fetched: http or https with a host.
bool esDireccionWeb(const QUrl &direccion);
