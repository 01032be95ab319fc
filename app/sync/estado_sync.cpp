/*
 * Makes one view-side object follow whichever sync engine is active. Each change of engine rewires
 * its signals, bumps the revision and re-announces every property. Properties read through the
 * current engine pointer and give off, empty text or false while there is none. The chip's label,
 * icon and colour all come from the on state and the status text.
 */
#include "sync/estado_sync.h"
#include "sync/sincronizador.h"

#include "shell/estilo.h"

#include <QQmlEngine>

EstadoSync::EstadoSync(QObject *parent) : QObject(parent)
{
    // Connected before the first _seguir() runs, so the engine present at construction is picked
    // up and later switches are followed.
    connect(&AvisosSync::i(), &AvisosSync::activoChanged, this, &EstadoSync::_seguir);
    connect(&Estilo::i(), &Estilo::cambio, this, &EstadoSync::cambio);
    _seguir();
}

EstadoSync &EstadoSync::i()
{
    // Created on the heap with no parent and never deleted; create() tells the QML engine that C++
    // owns it, so QML never deletes it either.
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
    // Only this object's connections to the old engine are dropped; without this, a previous
    // engine's signals would keep firing cambio.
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
    // Bumped even when no engine remains, so bindings that called sincronizado() run again and now
    // get false.
    ++_revision;
    Q_EMIT cambio();
    Q_EMIT idsCambiaron();
}

FormaChip EstadoSync::forma(bool activo, const QString &situacion)
{
    if (!activo)
        return {QStringLiteral("Carpeta Vexo"), QStringLiteral("cloud_off"), FormaChip::Tono::Suave};
    // Order matters: a text starting with Error wins before the working prefixes are checked.
    if (situacion.startsWith(QLatin1String("Error")))
        return {situacion, QStringLiteral("sync_problem"), FormaChip::Tono::Error};
    if (situacion.startsWith(QLatin1String("Subiendo")) || situacion.startsWith(QLatin1String("Revisando")))
        return {situacion, QStringLiteral("sync"), FormaChip::Tono::Azul};
    return {situacion, QStringLiteral("cloud_done"), FormaChip::Tono::Verde};
}

QColor EstadoSync::colorDe(FormaChip::Tono tono)
{
    switch (tono) {
    case FormaChip::Tono::Error:
        return Estilo::i().error();
    case FormaChip::Tono::Azul:
        return QColor::fromRgba(0xFF3B6CF6);
    case FormaChip::Tono::Verde:
        return QColor::fromRgba(0xFF16A34A);
    case FormaChip::Tono::Suave:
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

FormaChip EstadoSync::_forma() const
{
    return forma(activo(), situacion());
}

bool EstadoSync::sincronizado(const QString &id) const
{
    return _motor && _motor->subido(id);
}
