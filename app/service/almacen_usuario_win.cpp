#include "service/almacen.h"
#include "service/almacen_dpapi.h"

// Windows: the file protected with the user's data protection.
std::shared_ptr<AlmacenProtegido> almacenDelUsuario()
{
    return std::make_shared<AlmacenDpapi>(AlmacenDpapi::rutaPorDefecto());
}
