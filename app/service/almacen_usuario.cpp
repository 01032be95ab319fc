#include "service/almacen.h"

// Here: the sealed file with its key in the keyring (almacen_usuario_win.cpp on Windows).
std::shared_ptr<AlmacenProtegido> almacenDelUsuario()
{
    return AlmacenCifrado::delUsuario();
}
