/*
 * Tracks which home destination is shown and which have been opened. It also runs the sign-out and
 * session-expired sequences, both of which stop sync before returning to the sign-in page.
 */
#include "shell/inicio_page.h"
#include "platform/arranque_automatico.h"
#include "platform/tarea.h"
#include "service/api.h"
#include "shell/navegador.h"
#include "sync/sincronizador.h"

InicioPageState::InicioPageState(QObject *parent) : QObject(parent) {}

QVariantList InicioPageState::visitadasQml() const
{
    QVariantList l;
    for (int v : _visitadas)
        l.append(v);
    return l;
}

void InicioPageState::ir(int indice)
{
    // An index outside 0 to 3 is ignored and emits nothing.
    if (indice < 0 || indice > 3)
        return;
    _indice = indice;
    // Keeps first-visit order without duplicates: starting from {0}, calling ir(2), ir(0) and
    // ir(2) leaves {0, 2}.
    if (!_visitadas.contains(indice))
        _visitadas.append(indice);
    Q_EMIT cambio();
}

bool InicioPageState::atras()
{
    // When files is already shown, the request is left to the caller.
    if (_indice == 0)
        return false;
    ir(0);
    return true;
}

void InicioPageState::cerrarSesion()
{
    lanzar(::cerrarSesion());
}

QCoro::Task<> cerrarSesion()
{
    Navegador &nav = Navegador::i();
    try {
        // A failure to stop sync is swallowed so that sign-out still goes ahead.
        co_await desactivarSincronizacion(false);
    } catch (...) {
    }
    // Nothing starts at the next log-in for a person who signed out.
    ArranqueAutomatico::i().quitar();
    co_await Api::i().logout();
    nav.reemplazarTodo(QStringLiteral("LoginPage"));
}

QCoro::Task<> sesionExpirada()
{
    try {
        co_await desactivarSincronizacion(false);
    } catch (...) {
    }
    // The sign-in page is shown only when a navigator exists; otherwise only sync is stopped.
    if (Navegador::i().existe())
        Navegador::i().reemplazarTodo(QStringLiteral("LoginPage"));
}
