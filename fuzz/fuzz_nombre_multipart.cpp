// The file name of an upload's multipart part: decoding never grows a name,
// and every name a sender escapes ("%", quote, CR, LF) decodes back to itself.
#include "http.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t n)
{
    const std::string_view enviado(reinterpret_cast<const char *>(datos), n);
    if (vexo::decodificarNombreMultipart(enviado).size() > enviado.size())
        std::abort();

    std::string escapado;
    for (char c : enviado) {
        switch (c) {
        case '%': escapado += "%25"; break;
        case '"': escapado += "%22"; break;
        case '\r': escapado += "%0D"; break;
        case '\n': escapado += "%0A"; break;
        default: escapado += c;
        }
    }
    if (vexo::decodificarNombreMultipart(escapado) != enviado)
        std::abort();
    return 0;
}
