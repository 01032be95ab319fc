#pragma once
// The console of a Windows GUI program. Started from a console (a command
// prompt, a script), the program writes its standard output and errors there,
// so "--help"-style output and start-up errors are visible. Started from the
// desktop, it opens no console, except under a debugger, which gets one of its own.
// Output already redirected to a file or a pipe is left where it goes.

namespace vexo::win {

enum class Consola { ninguna, delPadre, nueva };

// Call once, first thing in the process.
Consola engancharConsola();

} // namespace vexo::win
