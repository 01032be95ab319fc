// The one active engine of the process and the operations that switch the
// sync on and off or move it to another folder.

#include "sync/sincronizador.h"

#include "platform/arranque_automatico.h"
#include "platform/tarea.h"
#include "service/api.h"

namespace {
QPointer<Sincronizador> gActivo;
bool gActivando = false;

const QString kPrefSync = QStringLiteral("sync");
const QString kPrefRuta = QStringLiteral("sync_ruta");

void cambiarActivo(Sincronizador *s)
{
    gActivo = s;
    Q_EMIT AvisosSync::i().activoChanged();
}
}

Sincronizador *sincronizadorActivo()
{
    return gActivo.data();
}

AvisosSync &AvisosSync::i()
{
    static AvisosSync a;
    return a;
}

QCoro::Task<QString> rutaSincronizacion()
{
    const std::optional<QString> ruta = co_await Api::i().leerPref(kPrefRuta);
    co_return ruta ? *ruta : Sincronizador::porDefecto();
}

QCoro::Task<> activarSincronizacion()
{
    // One engine at most, even when two activations overlap.
    if (!Sincronizador::disponible() || gActivo || gActivando)
        co_return;
    gActivando = true;
    struct Fin {
        ~Fin() { gActivando = false; }
    } fin;

    const QString ruta = co_await rutaSincronizacion();
    auto *s = new Sincronizador(ruta);
    cambiarActivo(s);
    co_await Api::i().guardarPref(kPrefSync, QStringLiteral("1"));
    // Switched off again while the preference was being stored: do not start.
    if (gActivo != s)
        co_return;
    // The sync resumes at the next log-in.
    ArranqueAutomatico::i().poner();
    lanzar(s->iniciar());
}

QCoro::Task<> desactivarSincronizacion(bool recordar)
{
    if (QPointer<Sincronizador> s = gActivo) {
        co_await s->detener();
        if (s && gActivo == s) {
            cambiarActivo(nullptr);
            s->descartar();
        }
    }
    if (recordar) {
        ArranqueAutomatico::i().quitar();
        co_await Api::i().guardarPref(kPrefSync, std::nullopt);
    }
}

QCoro::Task<> cambiarCarpetaSincronizada(QString ruta)
{
    const bool habia = gActivo != nullptr;
    co_await desactivarSincronizacion(false);
    co_await Api::i().guardarPref(kPrefRuta, ruta);
    if (habia)
        co_await activarSincronizacion();
}
