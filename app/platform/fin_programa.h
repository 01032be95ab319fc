#pragma once
// Ending the program on purpose: "Salir de Vexo" and an installation. The
// process ends at once with the code given; work in flight (an upload, a pass)
// is abandoned, as everything the program keeps on disk is written whole or
// not at all. Tray and updater reach it through a std::function so tests can
// observe the end instead of living through it.

// Flushes the standard streams and ends the process; does not return.
[[noreturn]] void terminarPrograma(int codigo);
