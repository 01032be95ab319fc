// Demo accounts and data, created on request when missing.
#pragma once

#include <string>

namespace vexo {

class Servicio;

// Creates company "Acme", its people, areas and files, and a person without company.
void prepararDemo(Servicio& s);

// The demo accounts, for printing at start.
std::string cuentasDemo();

}  // namespace vexo
