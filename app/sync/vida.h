#pragma once
// Keeps an engine alive while one of its coroutines runs: a stopped engine is
// let go only after the last of them ends.

#include "sync/sincronizador.h"

struct Vida {
    explicit Vida(Sincronizador *s) : motor(s) { ++motor->_tareas; }
    ~Vida() { motor->_terminarTarea(); }
    Vida(const Vida &) = delete;
    Vida &operator=(const Vida &) = delete;
    Sincronizador *motor;
};
