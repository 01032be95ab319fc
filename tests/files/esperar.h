#pragma once
// Runs a coroutine to its end from a test, spinning the event loop, and hands
// back its result or rethrows its failure (QCoro::waitFor would wait forever
// on a task that throws).

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>

namespace prueba {

struct Fin {
    bool listo = false;
    std::exception_ptr fallo;
};

// Plain coroutine functions rather than lambdas: GCC 12 mishandles some
// coroutine lambdas and their captures.
template <typename T> QCoro::Task<> seguir(QCoro::Task<T> tarea, std::optional<T> *resultado, Fin *fin)
{
    try {
        *resultado = co_await std::move(tarea);
    } catch (...) {
        fin->fallo = std::current_exception();
    }
    fin->listo = true;
}

inline QCoro::Task<> seguir(QCoro::Task<> tarea, Fin *fin)
{
    try {
        co_await std::move(tarea);
    } catch (...) {
        fin->fallo = std::current_exception();
    }
    fin->listo = true;
}

inline void girar(const Fin &fin, int limiteMs)
{
    const QDeadlineTimer limite(limiteMs);
    while (!fin.listo && !limite.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (!fin.listo)
        throw std::runtime_error("la tarea no terminó a tiempo");
    if (fin.fallo)
        std::rethrow_exception(fin.fallo);
}

template <typename T> T esperar(QCoro::Task<T> tarea, int limiteMs = 60000)
{
    std::optional<T> resultado;
    Fin fin;
    auto seguimiento = seguir<T>(std::move(tarea), &resultado, &fin);
    girar(fin, limiteMs);
    return std::move(*resultado);
}

inline void esperar(QCoro::Task<> tarea, int limiteMs = 60000)
{
    Fin fin;
    auto seguimiento = seguir(std::move(tarea), &fin);
    girar(fin, limiteMs);
}

} // namespace prueba
