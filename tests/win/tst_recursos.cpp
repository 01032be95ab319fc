// vexo.exe's resources, on a program built with the same vexo.rc: the version
// texts and numbers the updater and Explorer show, icon 101, and a manifest
// that asks for no elevation and declares per-monitor DPI awareness.

#include "prueba.h"

#include <string>

using prueba::comprobar;

namespace {
// Reads a string from the 040904B0 block of the version data and returns empty when it is missing
// or has zero length; largo counts the terminating null, which is dropped with largo - 1.
std::wstring valor(const std::vector<BYTE> &info, const wchar_t *nombre)
{
    void *p = nullptr;
    UINT largo = 0;
    const std::wstring ruta = std::wstring(L"\\StringFileInfo\\040904B0\\") + nombre;
    if (!VerQueryValueW(info.data(), ruta.c_str(), &p, &largo) || !largo)
        return L"";
    return std::wstring(static_cast<wchar_t *>(p), largo - 1);
}

std::string manifiesto()
{
    // Type 24 is RT_MANIFEST and id 1 is the program's manifest; when it is missing, the result is
    // empty and every find below fails.
    HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (!r)
        return "";
    const char *datos = static_cast<const char *>(LockResource(LoadResource(nullptr, r)));
    return std::string(datos, SizeofResource(nullptr, r));
}
} // namespace

int main()
{
    const std::wstring exe = prueba::esteExe();
    // A size of 0 means there is no version resource; the empty vector then fails the first check.
    std::vector<BYTE> info(GetFileVersionInfoSizeW(exe.c_str(), nullptr));
    comprobar(!info.empty() && GetFileVersionInfoW(exe.c_str(), 0, DWORD(info.size()), info.data()), "hay recurso de versión");
    comprobar(valor(info, L"ProductVersion") == L"1.1.1+8" && valor(info, L"FileVersion") == L"1.1.1+8", "versión 1.1.1+8 en texto");
    comprobar(valor(info, L"ProductName") == L"Vexo" && valor(info, L"FileDescription") == L"Vexo"
                  && valor(info, L"InternalName") == L"vexo" && valor(info, L"OriginalFilename") == L"vexo.exe",
              "nombres del producto y del archivo");
    VS_FIXEDFILEINFO *fijo = nullptr;
    UINT largo = 0;
    // MAKELONG puts its first argument in the low word: dwFileVersionMS = MAKELONG(1, 1) gives
    // 1.1, and dwFileVersionLS = MAKELONG(8, 1) gives 1.8, so the full version reads 1.1.1.8.
    comprobar(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fijo), &largo) && fijo
                  && fijo->dwFileVersionMS == MAKELONG(1, 1) && fijo->dwFileVersionLS == MAKELONG(8, 1)
                  && fijo->dwProductVersionMS == fijo->dwFileVersionMS && fijo->dwProductVersionLS == fijo->dwFileVersionLS,
              "versión numérica 1.1.1.8");
    comprobar(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101)) != nullptr, "icono 101");
    const std::string m = manifiesto();
    comprobar(m.find("level=\"asInvoker\"") != std::string::npos, "el manifiesto no pide elevación");
    comprobar(m.find(">PerMonitorV2<") != std::string::npos, "el manifiesto declara PerMonitorV2");
    comprobar(m.find("8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a") != std::string::npos, "el manifiesto declara Windows 10 y posteriores");
    return prueba::fin();
}
