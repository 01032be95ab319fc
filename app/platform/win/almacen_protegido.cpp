#include "almacen_protegido.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>

namespace vexo::win {

namespace {
struct Manija {
    HANDLE h;
    ~Manija()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

Bytes copiarYLiberar(DATA_BLOB &blob)
{
    Bytes salida(blob.pbData, blob.pbData + blob.cbData);
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return salida;
}

bool escribirTodo(HANDLE h, const Bytes &contenido)
{
    size_t hecho = 0;
    while (hecho < contenido.size()) {
        const DWORD trozo = DWORD(std::min<size_t>(contenido.size() - hecho, 1u << 20));
        DWORD escritos = 0;
        if (!WriteFile(h, contenido.data() + hecho, trozo, &escritos, nullptr) || escritos == 0)
            return false;
        hecho += escritos;
    }
    return true;
}
} // namespace

Bytes proteger(const Bytes &claro)
{
    if (claro.empty())
        return {};
    DATA_BLOB entrada{DWORD(claro.size()), const_cast<BYTE *>(claro.data())};
    DATA_BLOB salida{};
    if (!CryptProtectData(&entrada, nullptr, nullptr, nullptr, nullptr, 0, &salida))
        return {};
    return copiarYLiberar(salida);
}

Bytes desproteger(const Bytes &cifrado)
{
    if (cifrado.empty())
        return {};
    DATA_BLOB entrada{DWORD(cifrado.size()), const_cast<BYTE *>(cifrado.data())};
    DATA_BLOB salida{};
    if (!CryptUnprotectData(&entrada, nullptr, nullptr, nullptr, nullptr, 0, &salida))
        return {};
    return copiarYLiberar(salida);
}

Bytes leerAlmacen(const std::wstring &ruta)
{
    // Shared for delete too, so a writer can rename over the file while it is read.
    Manija f{CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (f.h == INVALID_HANDLE_VALUE)
        return {};
    LARGE_INTEGER largo{};
    if (!GetFileSizeEx(f.h, &largo) || largo.QuadPart <= 0 || largo.QuadPart > (64 << 20))
        return {};
    Bytes cifrado(size_t(largo.QuadPart));
    DWORD leidos = 0;
    if (!ReadFile(f.h, cifrado.data(), DWORD(cifrado.size()), &leidos, nullptr) || leidos != cifrado.size())
        return {};
    return desproteger(cifrado);
}

bool guardarAlmacen(const std::wstring &ruta, const Bytes &claro)
{
    const Bytes cifrado = proteger(claro);
    return !cifrado.empty() && reemplazarArchivo(ruta, cifrado);
}

bool reemplazarArchivo(const std::wstring &ruta, const Bytes &contenido)
{
    // One temporary name per process, so two programs saving at once never share one.
    const std::wstring temporal = ruta + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    {
        Manija f{CreateFileW(temporal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (f.h == INVALID_HANDLE_VALUE)
            return false;
        if (!escribirTodo(f.h, contenido) || !FlushFileBuffers(f.h)) {
            CloseHandle(f.h);
            f.h = INVALID_HANDLE_VALUE;
            DeleteFileW(temporal.c_str());
            return false;
        }
    }
    // A reader, virus scanner or indexer may hold the old file for a moment;
    // on a busy machine that moment can repeat for a while, so the wait is
    // bounded by time rather than by a number of tries.
    const ULONGLONG hasta = GetTickCount64() + 5000;
    for (;;) {
        if (MoveFileExW(temporal.c_str(), ruta.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || GetTickCount64() >= hasta)
            break;
        Sleep(10);
    }
    DeleteFileW(temporal.c_str());
    return false;
}

} // namespace vexo::win
