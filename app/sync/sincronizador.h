#pragma once
// Folder sync lifecycle (the engine itself is being built).
#include <qcoro/qcorotask.h>

QCoro::Task<> activarSincronizacion();
QCoro::Task<> desactivarSincronizacion(bool recordar = true);
