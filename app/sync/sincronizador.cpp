#include "sync/sincronizador.h"

#include <QDir>

Sincronizador::Sincronizador(QString raiz, QObject *parent) : QObject(parent), _raiz(std::move(raiz)) {}

QCoro::Task<> Sincronizador::sincronizar()
{
    co_return;
}

QString Sincronizador::porDefecto()
{
    return QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/Vexo"));
}

bool Sincronizador::rutaProhibida(const QString &)
{
    return false;
}

QCoro::Task<Sincronizador::Medida> Sincronizador::medir(QString)
{
    co_return Medida{};
}

Sincronizador *sincronizadorActivo()
{
    return nullptr;
}

AvisosSync &AvisosSync::i()
{
    static AvisosSync a;
    return a;
}

QCoro::Task<QString> rutaSincronizacion()
{
    co_return Sincronizador::porDefecto();
}

QCoro::Task<> activarSincronizacion()
{
    co_return;
}

QCoro::Task<> desactivarSincronizacion(bool)
{
    co_return;
}

QCoro::Task<> cambiarCarpetaSincronizada(QString)
{
    co_return;
}
