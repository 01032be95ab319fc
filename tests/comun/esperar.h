#pragma once
// Runs a task to its end on a nested event loop and returns its value or
// rethrows its failure. (QCoro::waitFor never returns when the task throws.)

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

template <typename T>
T esperar(QCoro::Task<T> tarea)
{
    std::exception_ptr fallo;
    std::optional<T> valor;
    QCoro::waitFor([](QCoro::Task<T> t, std::exception_ptr &f, std::optional<T> &v) -> QCoro::Task<> {
        try {
            v.emplace(co_await std::move(t));
        } catch (...) {
            f = std::current_exception();
        }
    }(std::move(tarea), fallo, valor));
    if (fallo)
        std::rethrow_exception(fallo);
    return std::move(*valor);
}

inline void esperar(QCoro::Task<> tarea)
{
    std::exception_ptr fallo;
    QCoro::waitFor([](QCoro::Task<> t, std::exception_ptr &f) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            f = std::current_exception();
        }
    }(std::move(tarea), fallo));
    if (fallo)
        std::rethrow_exception(fallo);
}
