#pragma once
// Starting the downloaded installer of a new build (Windows). The installer runs
// as a process of its own: no console, no inherited handles, outside the
// program's job where the system allows it, so it goes on running after the
// program ends (the program ends right after starting it). Only the start is
// waited for.

#include <string>
#include <vector>

namespace vexo::win {

// Starts `programa` (a full path; no search) with `argumentos`, each arriving in
// the installer's argv exactly as given. False when it could not start, with
// the system's reason in `error` when given.
bool iniciarDesacoplado(const std::wstring &programa, const std::vector<std::wstring> &argumentos,
                        std::wstring *error = nullptr);

// The command line that makes the C runtime and CommandLineToArgvW hand back
// `programa` and `argumentos` unchanged (quotes and backslashes escaped).
std::wstring lineaDeOrdenes(const std::wstring &programa, const std::vector<std::wstring> &argumentos);

} // namespace vexo::win
