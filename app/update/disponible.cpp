// Whether this build updates itself. Only this file sees the Linux build
// setting, so a build with the flow switched on differs in this one object.
#include "update/actualizador.h"

bool Actualizador::disponible()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#elif defined(VEXO_ACTUALIZACION_LINUX) && VEXO_ACTUALIZACION_LINUX
    return true;
#else
    return false;
#endif
}
