#include "sync/estado_sync.h"
#include "sync/sincronizador.h"

#include "shell/estilo.h"

#include <QQmlEngine>

EstadoSync::EstadoSync(QObject *parent) : QObject(parent)
{
    connect(&AvisosSync::i(), &AvisosSync::activoChanged, this, &EstadoSync::_seguir);
    connect(&Estilo::i(), &Estilo::cambio, this, &EstadoSync::cambio);
    _seguir();
}

EstadoSync &EstadoSync::i()
{
    static EstadoSync *e = new EstadoSync();
    return *e;
}

EstadoSync *EstadoSync::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(&i(), QQmlEngine::CppOwnership);
    return &i();
}

void EstadoSync::_seguir()
{
    if (_motor)
        disconnect(_motor, nullptr, this, nullptr);
    _motor = sincronizadorActivo();
    if (_motor) {
        connect(_motor, &Sincronizador::situacionChanged, this, &EstadoSync::cambio);
        connect(_motor, &Sincronizador::idsSubidosChanged, this, [this] {
            ++_revision;
            Q_EMIT idsCambiaron();
        });
    }
    ++_revision;
    Q_EMIT cambio();
    Q_EMIT idsCambiaron();
}

AspectoChip EstadoSync::aspecto(bool activo, const QString &situacion)
{
    if (!activo)
        return {QStringLiteral("Carpeta Vexo"), QStringLiteral("cloud_off"), AspectoChip::Tono::Suave};
    if (situacion.startsWith(QLatin1String("Error")))
        return {situacion, QStringLiteral("sync_problem"), AspectoChip::Tono::Error};
    if (situacion.startsWith(QLatin1String("Subiendo")) || situacion.startsWith(QLatin1String("Revisando")))
        return {situacion, QStringLiteral("sync"), AspectoChip::Tono::Azul};
    return {situacion, QStringLiteral("cloud_done"), AspectoChip::Tono::Verde};
}

QColor EstadoSync::colorDe(AspectoChip::Tono tono)
{
    switch (tono) {
    case AspectoChip::Tono::Error:
        return Estilo::i().error();
    case AspectoChip::Tono::Azul:
        return QColor::fromRgba(0xFF3B6CF6);
    case AspectoChip::Tono::Verde:
        return QColor::fromRgba(0xFF16A34A);
    case AspectoChip::Tono::Suave:
        break;
    }
    return Estilo::i().textoSuave();
}

bool EstadoSync::activo() const
{
    return _motor != nullptr;
}

QString EstadoSync::situacion() const
{
    return _motor ? _motor->situacion() : QString();
}

QString EstadoSync::raiz() const
{
    return _motor ? _motor->raiz() : QString();
}

AspectoChip EstadoSync::_aspecto() const
{
    return aspecto(activo(), situacion());
}

bool EstadoSync::sincronizado(const QString &id) const
{
    return _motor && _motor->subido(id);
}
