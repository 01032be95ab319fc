#pragma once
// A session token as the service hands it out goes verbatim into every
// request's "Authorization: Bearer" header, so only the characters a bearer
// token may hold are accepted (letters, digits, "-._~+/", then any "=").
// Anything else (a line break that would start a header of its own, a space, a
// control character) makes the sign-in reply malformed.

#include <QString>

bool esTokenPortador(const QString &token);
