#include "sistema.h"

// The desktop needs nothing beyond Qt here: the title bar is drawn by the window
// manager in the desktop's own theme.
Sistema::Sistema() {}
Sistema::~Sistema() {}
void Sistema::ventanaCreada(QWindow *) {}
