#pragma once
#include <QString>

// Secure random bytes as base64url without "=" (32 bytes give 43 characters).
QString nuevoAleatorio(int bytes = 32);

// The S256 code challenge of a PKCE verifier: base64url(SHA-256(verifier)) without "=".
QString challengeDe(const QString &verifier);
