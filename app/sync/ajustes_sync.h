#pragma once
// The sync engine's periods and clock. The program uses the defaults; tests
// shorten the periods and set the clock.

#include <QtGlobal>

#include <chrono>
#include <functional>

struct AjustesSync {
    std::chrono::milliseconds espera{3000};       // pass after the last watcher event
    std::chrono::milliseconds periodo{300000};    // periodic pass
    std::chrono::milliseconds seguimiento{3000};  // follow-up pass
    // Now, in microseconds since 1970-01-01 UTC; the system clock when empty.
    std::function<qint64()> relojUs;
    // For tests: behave as if the system allowed this many folder watches.
    int limiteVigilancias = -1;

    qint64 ahoraUs() const;

    // What engines made by activarSincronizacion use.
    static AjustesSync &porDefecto();
};
