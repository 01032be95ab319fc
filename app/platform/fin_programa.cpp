#include "platform/fin_programa.h"

#include <cstdio>
#include <cstdlib>

void terminarPrograma(int codigo)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // Destructors of the engine, the network threads and the sync would run
    // against half-finished coroutines; skip them.
    std::_Exit(codigo);
}
