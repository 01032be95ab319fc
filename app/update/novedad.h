#pragma once
// A newer build described by the signed manifest the service publishes in its
// download folder ("version.json" and its detached signature "version.json.sig").
//
// Novedad::leer is the only way to make one from the service's files: it checks
// the Ed25519 signature over the manifest's raw bytes with the build's public key,
// reads the manifest strictly (UTF-8, JSON, integers that are integers) and keeps
// only a build that is newer than the running one, whose installer lives in the
// same download folder and whose size is at least 1 byte and below 300 MiB.
// Anything else (a changed byte, a foreign host, a downgrade) gives none.

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>

// What a manifest is checked against: the build settings, or a test's own.
struct AjustesActualizacion {
    QString base;          // service base URL; the download folder is base + "/descargas/"
    QByteArray clave;      // Ed25519 public key, 32 bytes
    qint64 compilacion = 0; // build number of the running program

    // The settings this program was built with.
    static AjustesActualizacion delPrograma();
    QString carpetaDescargas() const;
};

struct Novedad {
    Q_GADGET
    Q_PROPERTY(qint64 compilacion MEMBER compilacion)
    Q_PROPERTY(QString version MEMBER version)
public:
    qint64 compilacion = 0;
    qint64 tam = 0;      // size of the installer in bytes
    QString version;     // version text shown to the person
    QString url;         // address of the installer
    QString sha256;      // expected digest, hexadecimal, as the manifest gives it

    // Installers of 300 MiB or more are never offered.
    static constexpr qint64 kTamMaximo = 300LL * 1024 * 1024;

    // The verified manifest, or none; never fails.
    static std::optional<Novedad> leer(const QByteArray &manifiesto, const QString &firma,
                                       const AjustesActualizacion &ajustes = AjustesActualizacion::delPrograma());
};
Q_DECLARE_METATYPE(Novedad)
