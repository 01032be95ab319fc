// One pass: walk the root, find new and changed files, upload them with three
// workers over one shared queue, keep the index, and say how it went.

#include "sync/recorrido.h"
#include "sync/rutas_relativas.h"
#include "sync/remoto.h"
#include "sync/sincronizador.h"
#include "sync/vida.h"
#include "sync/vigilante.h"

#include "service/fallos.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

struct Pasada {
    struct Cambio {
        QString ruta;
        QString clave;
        qint64 tam = 0;
        qint64 modMs = 0;
    };
    qint64 inicioUs = 0;
    QList<Cambio> cambios;
    qsizetype cola = 0;
    int subidos = 0;
    int fallidos = 0;
    int hechos = 0;
    int desdeGuardado = 0;
    std::optional<QString> ultimoError;
    std::optional<QString> errorGrave;
};

namespace {

constexpr int kTrabajadores = 3;
constexpr int kGuardarCada = 25;
constexpr qint64 kQuietoS = 2;

QCoro::Task<> ceder()
{
    QTimer t;
    t.setSingleShot(true);
    t.start(0);
    co_await t;
}

}

QCoro::Task<> Sincronizador::sincronizar()
{
    // Nothing to do for an engine that is stopped or whose index did not load:
    // without its index every file would look new.
    if (_detenido || !_listo)
        co_return;
    if (_corriendo) {
        _pendiente = true;
        co_return;
    }
    Vida vida(this);
    _corriendo = true;
    ++_pasadas;
    auto p = std::make_shared<Pasada>();
    QStringList carpetas;

    try {
        _ponerSituacion(QStringLiteral("Revisando…"));
        p->inicioUs = _ajustes.ahoraUs();

        // The whole tree is walked before anything is uploaded.
        Recorrido recorrido(_raiz);
        recorrido.alListarCarpeta = [&carpetas](const QString &c) { carpetas.append(c); };
        ArchivoVisto a;
        QElapsedTimer tramo;
        tramo.start();
        int desdeCeder = 0;
        while (recorrido.siguiente(a)) {
            if (++desdeCeder == 256) {
                desdeCeder = 0;
                if (tramo.elapsed() >= 10) {
                    co_await ceder();
                    tramo.restart();
                }
            }
            const QString clave = rutas::clave(a.relativa);
            const qint64 modMs = milisegundosDe(a.modUs);
            const std::optional<EntradaArchivo> previa = _indiceMem.archivos.valor(clave);

            // Quiet period: a file written in the last two seconds may still be
            // being written; a later pass takes it.
            const qint64 edadS = (p->inicioUs - a.modUs) / 1000000;
            if (edadS < kQuietoS) {
                if (a.modUs <= p->inicioUs) {
                    _pendiente = true;
                    continue;
                }
                // Dated in the future (a clock ahead, a copied timestamp): its age
                // says nothing, so it is taken once a later pass finds it unchanged.
                if (a.tam == 0 || (previa && previa->coincide(a.tam, modMs)))
                    continue;
                const auto visto = _futuros.constFind(clave);
                if (visto == _futuros.cend() || *visto != std::pair(a.tam, modMs)) {
                    _futuros.insert(clave, {a.tam, modMs});
                    _pendiente = true;
                    continue;
                }
            }
            if (a.tam == 0)
                continue; // empty files are never uploaded
            if (previa && previa->coincide(a.tam, modMs))
                continue;
            p->cambios.append({a.ruta, clave, a.tam, modMs});
        }

        // Three workers share one queue.
        std::vector<QCoro::Task<>> trabajadores;
        for (int k = 0; k < kTrabajadores; ++k)
            trabajadores.push_back(_trabajador(p));
        for (auto &t : trabajadores)
            co_await t;

        co_await _guardarIndice();

        const QString hora = QDateTime::fromMSecsSinceEpoch(milisegundosDe(p->inicioUs)).toString(QStringLiteral("HH:mm"));
        if (p->errorGrave) {
            _ponerSituacion(QStringLiteral("Error: %1 (%2 pendiente(s))").arg(*p->errorGrave).arg(p->cambios.size() - p->subidos));
        } else if (p->fallidos > 0) {
            _ponerSituacion(QStringLiteral("Error: %1 (%2 pendiente(s))").arg(p->ultimoError.value_or(QString())).arg(p->fallidos));
        } else if (p->subidos == 0) {
            _ponerSituacion(QStringLiteral("Al día · ") + hora);
        } else {
            _ponerSituacion(QStringLiteral("%1 archivo(s) subido(s) · %2").arg(p->subidos).arg(hora));
        }
    } catch (...) {
        _ponerSituacion(QStringLiteral("Error: ") + _motivo(std::current_exception()));
    }

    _corriendo = false;
    if (_vigilancia)
        _vigilancia->completar(carpetas);
    if (_pendiente && !_detenido) {
        _pendiente = false;
        _programar(_ajustes.seguimiento);
    }
    Q_EMIT pasadaTerminada();
}

QCoro::Task<> Sincronizador::sincronizarHastaTerminar()
{
    Vida vida(this);
    co_await sincronizar();
    // A follow-up is due while the wait the pass set is running; it is taken
    // here, after the same wait, instead of by the timer.
    while (_espera.isActive() && !_detenido) {
        const int restante = _espera.remainingTime();
        _espera.stop();
        QTimer t;
        t.setSingleShot(true);
        t.start(std::max(restante, 0));
        co_await t;
        co_await sincronizar();
    }
}

QCoro::Task<> Sincronizador::_trabajador(std::shared_ptr<Pasada> p)
{
    Vida vida(this);
    while (!p->errorGrave && !_detenido) {
        // No new upload starts while the index is being written, so a crash
        // loses at most the records of one save interval and the uploads in flight.
        if (_guardando) {
            co_await qCoro(this, &Sincronizador::_guardadoTerminado);
            continue;
        }
        if (p->cola >= p->cambios.size())
            break;
        const Pasada::Cambio c = p->cambios.at(p->cola++);
        const QString nombre = rutas::ultimoComponente(c.ruta);
        const qsizetype total = p->cambios.size();
        _ponerSituacion(total == 1 ? QStringLiteral("Subiendo ") + nombre + QStringLiteral("…")
                                   : QStringLiteral("Subiendo %1 de %2 · %3").arg(p->hechos + 1).arg(total).arg(nombre));

        std::optional<QString> idPrevio;
        bool habiaPrevia = false;
        if (const std::optional<EntradaArchivo> previa = _indiceMem.archivos.valor(c.clave)) {
            habiaPrevia = true;
            idPrevio = previa->id;
        }
        try {
            const QString id = co_await _subir(c.clave, c.ruta, nombre);
            // The new copy exists: the earlier one goes (a failure leaves both).
            if (habiaPrevia && idPrevio) {
                try {
                    co_await _remoto->eliminar(*idPrevio);
                } catch (...) {
                }
            }
            _indiceMem.archivos.poner(c.clave, EntradaArchivo::nueva(id, c.tam, c.modMs));
            _futuros.remove(c.clave);
            _cambiaronIds();
            ++p->subidos;
            if (++p->desdeGuardado > kGuardarCada - 1) {
                p->desdeGuardado = 0;
                co_await _guardarIndice();
            }
        } catch (const ApiError &e) {
            ++p->fallidos;
            p->ultimoError = e.mensaje;
            if (e.expirada)
                p->errorGrave = e.mensaje;
            if (e.estado == 413 && e.mensaje.contains(QLatin1String("espacio")))
                p->errorGrave = QStringLiteral("Sin espacio en su plan. Libere espacio o mejore el plan.");
        } catch (const FalloConexion &) {
            ++p->fallidos;
            p->errorGrave = QStringLiteral("Sin conexión");
        } catch (...) {
            ++p->fallidos;
            p->ultimoError = QStringLiteral("No se pudo subir ") + nombre;
        }
        ++p->hechos;
    }
}
