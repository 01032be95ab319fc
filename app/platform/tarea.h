#pragma once
#include <qcoro/qcorotask.h>

// Lets a started task run on by itself. Background work reports through its own
// state, so whatever it throws is dropped here instead of ending the program.
inline void lanzar(QCoro::Task<> tarea)
{
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(tarea));
}
