/*
 * Builds the updater's settings from build-time constants and turns a signed manifest into a
 * Novedad. Novedad::leer checks the detached signature first, then decodes the bytes strictly and
 * reads the "windows" object. It keeps the result only when the build number is higher, the
 * installer address sits under the download folder and the size is in range. The helpers in the
 * anonymous namespace keep integers strict and turn other values into text.
 */
#include "update/novedad.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <cstdint>
#include <limits>

AjustesActualizacion AjustesActualizacion::delPrograma()
{
    AjustesActualizacion a;
    a.base = QStringLiteral(VEXO_URL_BASE);
    a.clave = QByteArray::fromBase64(QByteArrayLiteral(VEXO_CLAVE_ACTUALIZACION));
    a.compilacion = VEXO_BUILD_NUMBER;
    return a;
}

QString AjustesActualizacion::carpetaDescargas() const
{
    QString b = base;
    // All trailing slashes go, so a base of "a//" still gives "a/descargas/" with a single slash.
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    return b + QStringLiteral("/descargas/");
}

namespace {

using Json = nlohmann::json;

// An integer written as one: 9 is, 9.0 and 9e0 are not (Qt's own JSON reader
// keeps no such difference, so the manifest is read with nlohmann's).
std::optional<qint64> entero(const Json &v)
{
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        // An unsigned value above the largest qint64 gives none instead of wrapping to a negative
        // number.
        if (n > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(n);
    }
    if (v.is_number_integer())
        return v.get<qint64>();
    return std::nullopt;
}

// The text form of any JSON value: a text as it is, anything else as JSON
// (1.2 stays 1.2, a missing member is null).
QString comoTexto(const Json &o, const char *clave)
{
    const auto it = o.find(clave);
    if (it == o.end())
        return QStringLiteral("null");
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // A number given for "url" becomes its JSON text, which then fails the download-folder prefix
    // check in leer.
    return QString::fromStdString(it->dump());
}

bool firmaValida(const QByteArray &manifiesto, const QString &firmaTexto, const QByteArray &clave)
{
    const auto firma = QByteArray::fromBase64Encoding(firmaTexto.trimmed().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    // Bad base64, a signature of the wrong length or a key that is not crypto_sign_PUBLICKEYBYTES
    // long are rejected before libsodium is touched.
    if (!firma || firma.decoded.size() != crypto_sign_BYTES || clave.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    // Later calls return 1 and pass; only a negative result means libsodium could not start.
    if (sodium_init() < 0)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(firma.decoded.constData()),
                                       reinterpret_cast<const unsigned char *>(manifiesto.constData()),
                                       static_cast<unsigned long long>(manifiesto.size()),
                                       reinterpret_cast<const unsigned char *>(clave.constData()))
        == 0;
}

}

std::optional<Novedad> Novedad::leer(const QByteArray &manifiesto, const QString &firma,
                                     const AjustesActualizacion &ajustes)
{
    if (!firmaValida(manifiesto, firma, ajustes.clave))
        return std::nullopt;

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8(manifiesto);
    // Any byte sequence that is not valid UTF-8 rejects the whole manifest.
    if (utf8.hasError())
        return std::nullopt;
    // With exceptions off, malformed JSON gives a discarded value instead of throwing, so leer
    // never fails.
    const Json doc = Json::parse(manifiesto.cbegin(), manifiesto.cend(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return std::nullopt;
    const auto windows = doc.find("windows");
    if (windows == doc.end() || !windows->is_object())
        return std::nullopt;
    // A missing member defaults to null, which entero rejects.
    const auto compilacion = entero(windows->value("compilacion", Json()));
    const auto tam = entero(windows->value("tam", Json()));
    if (!compilacion || !tam)
        return std::nullopt;

    Novedad n;
    n.compilacion = *compilacion;
    n.tam = *tam;
    n.version = comoTexto(*windows, "version");
    n.url = comoTexto(*windows, "url");
    n.sha256 = comoTexto(*windows, "sha256");

    // An equal build is refused too: running build 41 with a manifest saying 41 gives none.
    if (n.compilacion <= ajustes.compilacion)
        return std::nullopt;
    if (!n.url.startsWith(ajustes.carpetaDescargas()))
        return std::nullopt;
    // Exactly 300 MiB (314572800 bytes) is refused; the largest size accepted is one byte less.
    if (n.tam < 1 || n.tam >= kTamMaximo)
        return std::nullopt;
    return n;
}
