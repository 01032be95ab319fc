// The sync index file: any bytes either read as an index or fail with
// IndiceIlegible, and an index read and written reads back into the same
// bytes when written again.
#include "sync/indice.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t n)
{
    QByteArray escrito;
    try {
        escrito = IndiceSync::leer(QByteArrayView(datos, qsizetype(n))).escribir();
    } catch (const IndiceIlegible &) {
        return 0;
    }
    try {
        if (IndiceSync::leer(escrito).escribir() != escrito)
            std::abort();
    } catch (const IndiceIlegible &) {
        // What this program writes must always read back.
        std::abort();
    }
    return 0;
}
