/*
 * Implements the system Llavero with QtKeychain jobs under a fixed service and entry name. Each
 * read or write creates its own job, and correr starts it and waits for finished or the time
 * limit. The job's error is then mapped to a Llavero::Estado, and a timeout counts as Ocupado.
 */
#include "platform/llavero.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <chrono>

namespace {
const QString kServicio = QStringLiteral("vexo");
const QString kEntrada = QStringLiteral("clave-almacen");

Llavero::Estado estadoDe(QKeychain::Error e)
{
    switch (e) {
    case QKeychain::NoError:
        return Llavero::Estado::Hecho;
    case QKeychain::EntryNotFound:
        return Llavero::Estado::NoHay;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return Llavero::Estado::Negado;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return Llavero::Estado::SinLlavero;
    // Any other keyring error is treated as Ocupado, meaning a retry may succeed and the stored
    // key must not be replaced.
    default:
        return Llavero::Estado::Ocupado;
    }
}

// Runs a job until it answers or the time is up. A job that outlives the wait
// deletes itself when it ends; its late answer is dropped.
QCoro::Task<bool> correr(QKeychain::Job *job, int limiteMs)
{
    // With auto-delete off, the job outlives its finished signal so the caller can read the error
    // and data before deleting it.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(kEntrada);
    job->start();
    const auto fin = co_await qCoro(job, &QKeychain::Job::finished, std::chrono::milliseconds(limiteMs));
    if (!fin) {
        // After a timeout the caller no longer holds the job, so the job frees itself when it
        // finishes.
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        co_return false;
    }
    co_return true;
}

class LlaveroDelSistema : public Llavero {
public:
    QCoro::Task<Lectura> leer(int limiteMs) override
    {
        auto *job = new QKeychain::ReadPasswordJob(kServicio);
        if (!co_await correr(job, limiteMs))
            co_return Lectura{Estado::Ocupado, {}};
        // The result is copied before deleteLater, since the job is not used again after this
        // point.
        Lectura l{estadoDe(job->error()), job->binaryData()};
        job->deleteLater();
        co_return l;
    }
    QCoro::Task<Estado> escribir(QByteArray datos, int limiteMs) override
    {
        auto *job = new QKeychain::WritePasswordJob(kServicio);
        job->setBinaryData(datos);
        if (!co_await correr(job, limiteMs))
            co_return Estado::Ocupado;
        const Estado e = estadoDe(job->error());
        job->deleteLater();
        co_return e;
    }
};
}

std::shared_ptr<Llavero> Llavero::delSistema()
{
    return std::make_shared<LlaveroDelSistema>();
}
