// The update manifest: the input is signed with a key of the fuzzer's own, so
// every manifest reaches the reader past the signature. A manifest it takes
// names a newer build in the download folder with a size in range, and one
// changed byte makes the signature fail.
#include "update/novedad.h"

#include <sodium.h>

#include <cstdint>
#include <cstdlib>

namespace {
struct Claves {
    unsigned char publica[crypto_sign_PUBLICKEYBYTES];
    unsigned char secreta[crypto_sign_SECRETKEYBYTES];
    Claves()
    {
        if (sodium_init() < 0)
            std::abort();
        unsigned char semilla[crypto_sign_SEEDBYTES] = {7};
        crypto_sign_seed_keypair(publica, secreta, semilla);
    }
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t n)
{
    static const Claves claves;
    AjustesActualizacion ajustes;
    ajustes.base = QStringLiteral("https://vexo.test");
    ajustes.clave = QByteArray(reinterpret_cast<const char *>(claves.publica), sizeof claves.publica);
    ajustes.compilacion = 5;

    QByteArray manifiesto(reinterpret_cast<const char *>(datos), qsizetype(n));
    unsigned char firma[crypto_sign_BYTES];
    crypto_sign_detached(firma, nullptr, datos, n, claves.secreta);
    const QString firmaTexto =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(firma), sizeof firma).toBase64());

    const auto novedad = Novedad::leer(manifiesto, firmaTexto, ajustes);
    if (novedad) {
        if (novedad->compilacion <= ajustes.compilacion || novedad->tam < 1 || novedad->tam >= Novedad::kTamMaximo
            || !novedad->url.startsWith(QStringLiteral("https://vexo.test/descargas/")))
            std::abort();
        manifiesto[manifiesto.size() / 2] = char(manifiesto.at(manifiesto.size() / 2) ^ 1);
        if (Novedad::leer(manifiesto, firmaTexto, ajustes))
            std::abort();
    }
    // The same bytes as a signature text: never taken.
    if (Novedad::leer(manifiesto, QString::fromUtf8(manifiesto), ajustes))
        std::abort();
    return 0;
}
