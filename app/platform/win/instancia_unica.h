#pragma once
// One running instance per user session, and the hand-over to it (Windows).
//
// The first instance creates the named mutex and never closes it: the system
// drops it with the process, however that process ends (a kill included), so a
// crash never blocks the next start. The first instance also marks its top-level
// window; a later start looks for the marked window with the program's title,
// brings it back (restored when minimised, shown when hidden in the tray), puts
// it in front and ends. The mark stands for the window class the search would
// otherwise use: the UI toolkit picks the class name, and the title alone would
// also match, say, an Explorer window on a folder called "Vexo".

#include <windows.h>

#include <string>

namespace vexo::win {

// True when no other process of this session holds the mutex `nombre`. Only the
// first instance keeps its handle. A mutex that cannot be created at all counts
// as first: two windows are better than none.
bool primeraInstancia(const std::wstring &nombre);

// Marks `ventana` as the one a later start brings forward.
void marcarVentana(HWND ventana);

// The marked top-level window with exactly this title, hidden ones included; null when none.
HWND buscarVentana(const std::wstring &titulo);

// Restores `ventana` when minimised, otherwise shows it, lets its process take
// the foreground and puts it there, then posts mensajeMostrar() to it so the
// owner can bring its own idea of the window up to date. Never waits for the
// owner, so a hung first instance cannot hang the second.
void traerAlFrente(HWND ventana);

// The message traerAlFrente() posts, the same number in every process of the session.
UINT mensajeMostrar();

} // namespace vexo::win
