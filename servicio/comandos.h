// Administrative commands run against the data folder instead of serving.
#pragma once

#include <string>
#include <vector>

namespace vexo {

class Servicio;

// Runs `args` (command name first); returns the process exit code.
int ejecutarComando(Servicio& s, const std::vector<std::string>& args);

// Whether `nombre` names one of the commands.
bool esComando(const std::string& nombre);

}  // namespace vexo
