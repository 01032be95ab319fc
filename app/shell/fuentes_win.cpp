#include "shell/fuentes.h"

// Windows reads its fonts through DirectWrite; nothing to set up.
void prepararFuentes() {}
