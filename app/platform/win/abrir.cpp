#include "abrir.h"

#include <windows.h>
#include <shellapi.h>

#include <cwctype>

namespace vexo::win {

namespace {
bool empiezaSinMayusculas(const std::wstring &texto, const std::wstring &prefijo)
{
    if (texto.size() <= prefijo.size())
        return false;
    for (size_t k = 0; k < prefijo.size(); ++k)
        if (std::towlower(texto[k]) != prefijo[k])
            return false;
    return true;
}

bool abrirConShell(const std::wstring &destino)
{
    const auto r = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", destino.c_str(), nullptr, nullptr,
                                                          SW_SHOWNORMAL));
    // ShellExecuteW returns a value above 32 on success and an error code otherwise.
    return r > 32;
}
} // namespace

bool abrirDireccion(const std::wstring &direccion)
{
    if (!empiezaSinMayusculas(direccion, L"http://") && !empiezaSinMayusculas(direccion, L"https://"))
        return false;
    // Control characters or spaces would let the shell read more than one address.
    for (wchar_t c : direccion)
        if (c <= L' ' || c == 0x7F)
            return false;
    return abrirConShell(direccion);
}

bool abrirCarpeta(const std::wstring &ruta)
{
    const DWORD atributos = GetFileAttributesW(ruta.c_str());
    // Covers both a missing path and one that names a file.
    if (atributos == INVALID_FILE_ATTRIBUTES || !(atributos & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return abrirConShell(ruta);
}

} // namespace vexo::win
