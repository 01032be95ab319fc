#pragma once
// Opening with the shell's default handler (Windows): a web address in the
// person's browser, a local folder in Explorer. Only http and https addresses
// and existing folders are handed over; anything else (a program, a document, a
// "file:" or custom-scheme address) is refused without asking the shell.

#include <string>

namespace vexo::win {

bool abrirDireccion(const std::wstring &direccion);
bool abrirCarpeta(const std::wstring &ruta);

} // namespace vexo::win
