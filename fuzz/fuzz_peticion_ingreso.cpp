// The loopback sign-in listener's request reader, fed arbitrary bytes: it must
// never read past them, and what it reports must hold for the listener.
#include "platform/peticion_ingreso.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView datos(reinterpret_cast<const char *>(data), qsizetype(size));
    const PeticionIngreso p = leerPeticionIngreso(datos);
    if (p.estado == PeticionIngreso::Estado::Lista) {
        // A whole head within the cap, whose target is a path and a query of visible ASCII.
        if (p.destino.isEmpty() || p.destino.front() != '/' || !p.destino.startsWith(p.ruta) || p.ruta.contains('?'))
            std::abort();
        for (char c : p.destino) {
            if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e)
                std::abort();
        }
    } else if (!p.destino.isEmpty() || !p.ruta.isEmpty() || !p.metodo.isEmpty()) {
        std::abort();
    }
    // Anything over the cap is never waited on.
    if (qsizetype(size) > kCabeceraMaximaIngreso && p.estado == PeticionIngreso::Estado::Incompleta)
        std::abort();
    return 0;
}
