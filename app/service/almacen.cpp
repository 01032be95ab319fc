/*
 * Keeps a small set of text values in one encrypted file, with the key held in the system keyring
 * or in a private key file. AlmacenCifrado reads the file once, on first use, into a JSON object.
 * It asks a FuenteClave for the key only if the file starts with the store's header. Each change
 * re-encrypts the whole object with a fresh nonce and replaces the file. ClaveDelSistema caches
 * the key after its first success and decides when a new key may be made, so an existing sealed
 * file is not orphaned. AlmacenMemoria keeps the same kind of object in memory only.
 */
#include "service/almacen.h"
#include "platform/archivo_atomico.h"
#include "platform/lectura_acotada.h"
#include "service/fallos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <sodium.h>

namespace {
// Marks a sealed store. A file that does not start with these bytes is treated as an empty store.
const QByteArray kMagia = "VEXO-ALMACEN-1\n";
// A token, a name and a few preferences: far below this.
constexpr qint64 kTopeAlmacen = 1 << 20;
// A 32-byte key in base64 is 44 characters plus a newline, so a key file is never read past this
// cap.
constexpr qint64 kTopeClave = 4096;

QByteArray claveNueva()
{
    // crypto_secretbox_KEYBYTES is 32, and the bytes come from libsodium's random source.
    QByteArray k(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(k.data(), size_t(k.size()));
    return k;
}
}

// ---------------------------------------------------------------- key source

ClaveDelSistema::ClaveDelSistema(QString archivoClave, std::shared_ptr<Llavero> llavero)
    : _archivo(std::move(archivoClave)), _llavero(std::move(llavero))
{
}

QByteArray ClaveDelSistema::_deArchivo(bool crear)
{
    // A key file whose trimmed base64 does not decode to exactly 32 bytes is ignored. With crear,
    // such a file is overwritten with a new key.
    const LecturaAcotada l = leerArchivoAcotado(_archivo, kTopeClave);
    if (l.leido()) {
        const QByteArray k = QByteArray::fromBase64(l.datos.trimmed());
        if (k.size() == crypto_secretbox_KEYBYTES)
            return k;
    }
    if (!crear)
        return {};
    crearCarpetaPrivada(QFileInfo(_archivo).absolutePath());
    const QByteArray k = claveNueva();
    // Written with mode 0600 and a trailing newline, which the trimmed read above drops.
    escribirAtomico(_archivo, k.toBase64() + '\n', 0600);
    return k;
}

QCoro::Task<Llavero::Lectura> ClaveDelSistema::_preguntar()
{
    Llavero::Lectura l = co_await _llavero->leer(limiteMs);
    // Only the first call waits out a busy keyring; later calls return the keyring's first answer.
    if (_esperado)
        co_return l;
    _esperado = true;
    // By default this makes up to four more reads, after pauses of 250, 750, 1500 and 2500 ms
    // (5000 ms of pauses in all). It stops as soon as the keyring is no longer busy.
    for (const int pausa : pausasMs) {
        if (l.estado != Llavero::Estado::Ocupado)
            break;
        // A single-shot timer awaited through QCoro, so the event loop keeps running during the
        // pause.
        QTimer t;
        t.setSingleShot(true);
        t.start(pausa);
        co_await t;
        l = co_await _llavero->leer(limiteMs);
    }
    co_return l;
}

QCoro::Task<QByteArray> ClaveDelSistema::clave(bool hayAlmacen)
{
    // Once a key has been obtained, it is reused for the life of this source.
    if (!_clave.isEmpty())
        co_return QByteArray(_clave); // a copy: co_return moves from an lvalue
    // A negative result means libsodium cannot run; no key is read or made.
    if (sodium_init() < 0)
        throw FalloArchivo(QStringLiteral("no se pudo iniciar el cifrado"));

    // A key file is the key the store was sealed with.
    _clave = _deArchivo(false);
    if (!_clave.isEmpty())
        co_return QByteArray(_clave);
    // Without a keyring, the key file is the only place for the key, and it is created on first
    // need.
    if (!_llavero) {
        _clave = _deArchivo(true);
        co_return QByteArray(_clave);
    }

    const Llavero::Lectura l = co_await _preguntar();
    if (l.estado == Llavero::Estado::Hecho) {
        const QByteArray k = QByteArray::fromBase64(l.datos);
        // A keyring answer counts only if it decodes to exactly 32 bytes.
        if (k.size() == crypto_secretbox_KEYBYTES) {
            _clave = k;
            co_return QByteArray(_clave);
        }
    }
    // Only a keyring that holds no key (or holds something else while there is
    // no store to open) lets a new key be made.
    const bool sinClave = l.estado == Llavero::Estado::NoHay || (l.estado == Llavero::Estado::Hecho && !hayAlmacen);
    // Example: a locked keyring with a store on disk gives sinClave false and hayAlmacen true, so
    // control reaches the throw. The same keyring with no store yet gives a key file instead.
    if (sinClave) {
        const QByteArray k = claveNueva();
        // The new key is kept only if the keyring confirms the write; otherwise control falls
        // through to the key file below.
        if (co_await _llavero->escribir(k.toBase64(), limiteMs) == Llavero::Estado::Hecho) {
            _clave = k;
            co_return QByteArray(_clave);
        }
    }
    if (sinClave || !hayAlmacen) {
        // Nothing sealed is lost: the key goes to a file only the user can read.
        _clave = _deArchivo(true);
        co_return QByteArray(_clave);
    }
    // _clave is still empty here, so a later call asks the keyring again.
    throw FalloClave(QStringLiteral("el llavero del sistema no entrega la clave del almacén"));
}

// ---------------------------------------------------------------- encrypted file

AlmacenCifrado::AlmacenCifrado(QString archivo, std::shared_ptr<FuenteClave> fuente)
    : _archivo(std::move(archivo)), _fuente(std::move(fuente))
{
}

QString AlmacenCifrado::rutaPorDefecto()
{
    // GenericDataLocation is the user's writable data folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vexo/almacen.bin");
}

QString AlmacenCifrado::rutaClavePorDefecto()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vexo/clave-almacen");
}

std::shared_ptr<AlmacenCifrado> AlmacenCifrado::delUsuario()
{
    return std::make_shared<AlmacenCifrado>(rutaPorDefecto(),
                                            std::make_shared<ClaveDelSistema>(rutaClavePorDefecto(), Llavero::delSistema()));
}

LecturaAcotada AlmacenCifrado::_leer() const
{
    // Reads at most kTopeAlmacen (1 MiB). A folder is the only state that raises; other states
    // pass to the caller.
    LecturaAcotada l = leerArchivoAcotado(_archivo, kTopeAlmacen);
    if (l.estado == LecturaAcotada::Estado::Carpeta)
        throw FalloArchivo(QStringLiteral("en lugar del almacén de la sesión hay una carpeta: ") + _archivo);
    return l;
}

bool AlmacenCifrado::_hayAlmacen() const
{
    // Checked before asking for a key, so the key source knows whether a new key would orphan an
    // existing store.
    return _leer().datos.startsWith(kMagia);
}

QCoro::Task<> AlmacenCifrado::_abrir()
{
    // The file is read once per object. Later calls use _datos in memory, so changes to the file
    // made elsewhere afterward are not seen.
    if (_abierto)
        co_return;
    // Anything but a regular file of a store's size holds nothing sealed.
    const QByteArray todo = _leer().datos;
    if (!todo.startsWith(kMagia)) {
        // Nothing sealed to read: the key is needed only by the first write.
        _datos = {};
        _abierto = true;
        co_return;
    }
    // Without its key the store stays closed and untouched; the next call asks again.
    _clave = co_await _fuente->clave(true);
    _abierto = true;
    _datos = {};
    // Layout: the 15-byte header, a 24-byte nonce, then the ciphertext with its 16-byte tag.
    // Anything shorter than 55 bytes reads as an empty store.
    const qsizetype cabecera = kMagia.size() + crypto_secretbox_NONCEBYTES;
    if (todo.size() < cabecera + qsizetype(crypto_secretbox_MACBYTES))
        co_return;
    const auto *nonce = reinterpret_cast<const unsigned char *>(todo.constData() + kMagia.size());
    const auto *cifrado = reinterpret_cast<const unsigned char *>(todo.constData() + cabecera);
    const qsizetype largo = todo.size() - cabecera;
    QByteArray claro(largo - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    // A wrong key or an altered file fails authentication and leaves the store empty. The next
    // write then replaces the file under the key now held.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(claro.data()), cifrado, quint64(largo), nonce,
                                   reinterpret_cast<const unsigned char *>(_clave.constData()))
        != 0)
        co_return;
    const QJsonDocument doc = QJsonDocument::fromJson(claro);
    // Wipes the decrypted bytes once they are parsed; the parsed object still holds the values.
    sodium_memzero(claro.data(), size_t(claro.size()));
    if (doc.isObject())
        _datos = doc.object();
}

QCoro::Task<> AlmacenCifrado::_guardar()
{
    // On a first write with no sealed store opened, the key is requested now, and the source is
    // told whether a sealed file exists.
    if (_clave.isEmpty())
        _clave = co_await _fuente->clave(_hayAlmacen());
    QByteArray claro = QJsonDocument(_datos).toJson(QJsonDocument::Compact);
    QByteArray salida = kMagia;
    QByteArray nonce(crypto_secretbox_NONCEBYTES, Qt::Uninitialized);
    // A fresh random nonce on every save, so a nonce is not repeated under the same key.
    randombytes_buf(nonce.data(), size_t(nonce.size()));
    salida += nonce;
    QByteArray cifrado(claro.size() + crypto_secretbox_MACBYTES, Qt::Uninitialized);
    crypto_secretbox_easy(reinterpret_cast<unsigned char *>(cifrado.data()),
                          reinterpret_cast<const unsigned char *>(claro.constData()), quint64(claro.size()),
                          reinterpret_cast<const unsigned char *>(nonce.constData()),
                          reinterpret_cast<const unsigned char *>(_clave.constData()));
    sodium_memzero(claro.data(), size_t(claro.size()));
    salida += cifrado;
    if (!crearCarpetaPrivada(QFileInfo(_archivo).absolutePath()))
        throw FalloArchivo(QStringLiteral("no se pudo crear la carpeta del almacén"));
    escribirAtomico(_archivo, salida, 0600);
    co_return;
}

QCoro::Task<std::optional<QString>> AlmacenCifrado::leer(QString clave)
{
    co_await _abrir();
    const QJsonValue v = _datos.value(clave);
    // Only string values are returned; any other JSON type reads as absent.
    if (!v.isString())
        co_return std::nullopt;
    co_return v.toString();
}

// A write that changes nothing leaves the file alone (each save is a flushed
// write to disk, and the files screen records the person at every visit),
// as long as the file on disk is still a store.
QCoro::Task<> AlmacenCifrado::escribir(QString clave, QString valor)
{
    co_await _abrir();
    if (_datos.value(clave) == QJsonValue(valor) && _hayAlmacen())
        co_return;
    _datos.insert(clave, valor);
    co_await _guardar();
}

QCoro::Task<> AlmacenCifrado::quitar(QString clave)
{
    co_await _abrir();
    // Removing a missing key does nothing, unless the file on disk is no longer a store; in that
    // case the file is rewritten.
    if (!_datos.contains(clave) && _hayAlmacen())
        co_return;
    _datos.remove(clave);
    co_await _guardar();
}

QCoro::Task<> AlmacenCifrado::vaciar()
{
    co_await _abrir();
    // Unlike quitar, this always rewrites the file, leaving a sealed empty object.
    _datos = {};
    co_await _guardar();
}

// ---------------------------------------------------------------- memory

QCoro::Task<std::optional<QString>> AlmacenMemoria::leer(QString clave)
{
    // Same rule as the sealed store: only strings count as values.
    const QJsonValue v = datos.value(clave);
    if (!v.isString())
        co_return std::nullopt;
    co_return v.toString();
}

QCoro::Task<> AlmacenMemoria::escribir(QString clave, QString valor)
{
    // No file or key is involved; the change lasts as long as this object.
    datos.insert(clave, valor);
    co_return;
}

QCoro::Task<> AlmacenMemoria::quitar(QString clave)
{
    datos.remove(clave);
    co_return;
}

QCoro::Task<> AlmacenMemoria::vaciar()
{
    datos = {};
    co_return;
}
