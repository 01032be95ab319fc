/*
 * Makes the random values and the S256 challenge of a PKCE sign-in, both as base64url text without
 * "=" padding.
 */
#include "service/pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <sodium.h>

namespace {
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

QString nuevoAleatorio(int bytes)
{
    // This runs on every draw; only a negative answer from sodium_init stops the program.
    if (sodium_init() < 0)
        qFatal("libsodium could not start");
    QByteArray b(bytes, Qt::Uninitialized);
    randombytes_buf(b.data(), size_t(b.size()));
    return QString::fromLatin1(b.toBase64(kBase64Url));
}

QString challengeDe(const QString &verifier)
{
    // Latin-1 is enough because a verifier from nuevoAleatorio is plain base64url text.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256).toBase64(kBase64Url));
}
