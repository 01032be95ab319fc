// The protected store's file: what is saved reads back byte for byte; a file
// that was damaged, cut short, or protected by someone else reads as empty;
// every save replaces the file whole, so a reader in another process never
// sees a half-written one, and no temporary file is left behind.

#include "almacen_protegido.h"
#include "prueba.h"

#include <wincrypt.h>

#include <algorithm>

using prueba::comprobar;
using vexo::win::Bytes;

namespace {
Bytes texto(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

Bytes leerCrudo(const std::wstring &ruta)
{
    HANDLE f = CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    Bytes b(1 << 20);
    DWORD n = 0;
    ReadFile(f, b.data(), DWORD(b.size()), &n, nullptr);
    CloseHandle(f);
    b.resize(n);
    return b;
}

void escribirCrudo(const std::wstring &ruta, const Bytes &b)
{
    HANDLE f = CreateFileW(ruta.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, b.data(), DWORD(b.size()), &n, nullptr);
    CloseHandle(f);
}

int archivosEn(const std::wstring &carpeta)
{
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((carpeta + L"\\*").c_str(), &d);
    int n = 0;
    if (h != INVALID_HANDLE_VALUE) {
        do
            n += !(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        while (FindNextFileW(h, &d));
        FindClose(h);
    }
    return n;
}

// Two contents of different sizes that a reader must only ever see whole.
Bytes contenido(int cual)
{
    return Bytes(cual ? 300000 : 1000, std::uint8_t(cual ? 'B' : 'A'));
}

// Role: keeps replacing the file with one content or the other until told to stop.
int escritor(const std::wstring &ruta, const std::wstring &evento)
{
    HANDLE parar = OpenEventW(SYNCHRONIZE, FALSE, evento.c_str());
    for (int k = 0; WaitForSingleObject(parar, 0) == WAIT_TIMEOUT; ++k)
        if (!vexo::win::guardarAlmacen(ruta, contenido(k % 2))) {
            std::printf("# guardado %d falló: error %lu\n", k, GetLastError());
            return 4;
        }
    return 0;
}
} // namespace

int main()
{
    const auto args = prueba::argumentos();
    if (args.size() == 4 && args[1] == L"escritor")
        return escritor(args[2], args[3]);

    const std::wstring carpeta = prueba::carpetaNueva(L"vexo-almacen");
    const std::wstring ruta = carpeta + L"\\almacen.dat";

    comprobar(vexo::win::leerAlmacen(ruta).empty(), "sin archivo el almacén está vacío");

    const Bytes json = texto("{\"token\":\"t\xc3\xb1\",\"nombre\":\"Mar\xc3\xad" "a\",\"pref_sync\":\"1\"}");
    comprobar(vexo::win::guardarAlmacen(ruta, json), "se guarda");
    comprobar(vexo::win::leerAlmacen(ruta) == json, "se lee lo mismo, byte a byte");
    const Bytes crudo = leerCrudo(ruta);
    comprobar(crudo.size() > json.size() && std::search(crudo.begin(), crudo.end(), json.begin() + 2, json.begin() + 7) == crudo.end(),
              "el archivo no guarda el texto en claro");
    comprobar(vexo::win::desproteger(crudo) == json, "el archivo es el JSON protegido entero, sin cabecera propia");
    comprobar(archivosEn(carpeta) == 1, "no queda ningún temporal");

    const Bytes otro = texto("{}");
    comprobar(vexo::win::guardarAlmacen(ruta, otro) && vexo::win::leerAlmacen(ruta) == otro, "un segundo guardado reemplaza al primero");
    comprobar(vexo::win::guardarAlmacen(ruta, json), "se vuelve a guardar");

    // A damaged file: flipped bytes in the encrypted data and its integrity check
    // read as empty. In the header, Windows cannot find the master key any more;
    // Wine ignores some header fields and reads the intact data. Either way a
    // damaged file never yields altered content.
    const Bytes bueno = leerCrudo(ruta);
    for (size_t donde : {bueno.size() / 2, bueno.size() - 30, bueno.size() - 1}) {
        Bytes malo = bueno;
        malo[donde] ^= 0x01;
        escribirCrudo(ruta, malo);
        comprobar(vexo::win::leerAlmacen(ruta).empty(), ("un byte cambiado en " + std::to_string(donde) + " se lee vacío").c_str());
    }
    for (size_t donde = 0; donde < bueno.size(); ++donde) {
        Bytes malo = bueno;
        malo[donde] ^= 0x80;
        escribirCrudo(ruta, malo);
        const Bytes leido = vexo::win::leerAlmacen(ruta);
        if (!leido.empty() && leido != json) {
            comprobar(false, ("un byte cambiado en " + std::to_string(donde) + " da un contenido alterado").c_str());
            break;
        }
    }
    comprobar(true, "ningún byte cambiado da un contenido alterado");
    for (size_t largo : {size_t(0), size_t(1), bueno.size() / 2, bueno.size() - 1}) {
        escribirCrudo(ruta, Bytes(bueno.begin(), bueno.begin() + largo));
        comprobar(vexo::win::leerAlmacen(ruta).empty(), ("cortado a " + std::to_string(largo) + " bytes se lee vacío").c_str());
    }
    escribirCrudo(ruta, json);
    comprobar(vexo::win::leerAlmacen(ruta).empty(), "un JSON sin proteger se lee vacío");

    // Protected under another key. Wine's data protection uses one key for
    // everybody, so another user is stood in for by extra entropy, which the
    // store never passes: the same failure to unprotect that another user's file gives.
    {
        DATA_BLOB entrada{DWORD(json.size()), const_cast<BYTE *>(json.data())};
        BYTE sal[] = "otra persona";
        DATA_BLOB entropia{sizeof sal, sal};
        DATA_BLOB salida{};
        comprobar(CryptProtectData(&entrada, nullptr, &entropia, nullptr, nullptr, 0, &salida), "se protege con otra clave");
        escribirCrudo(ruta, Bytes(salida.pbData, salida.pbData + salida.cbData));
        LocalFree(salida.pbData);
        comprobar(vexo::win::leerAlmacen(ruta).empty(), "lo protegido con otra clave se lee vacío");
    }

    comprobar(!vexo::win::guardarAlmacen(carpeta + L"\\no-existe\\almacen.dat", json), "sin carpeta el guardado falla");
    comprobar(vexo::win::leerAlmacen(ruta).empty() && vexo::win::guardarAlmacen(ruta, json) && vexo::win::leerAlmacen(ruta) == json,
              "tras leer un archivo dañado, el siguiente guardado lo reemplaza");

    // Atomic replacement: another process rewrites the file as fast as it can
    // while this one reads it; every read finds one content or the other, whole.
    {
        const std::wstring evento = L"VexoPruebaAlmacen-" + std::to_wstring(GetCurrentProcessId());
        HANDLE parar = CreateEventW(nullptr, TRUE, FALSE, evento.c_str());
        HANDLE otro = prueba::lanzarRol(L"escritor \"" + ruta + L"\" " + evento);
        int lecturas = 0, enteras = 0;
        const ULONGLONG fin = GetTickCount64() + 3000;
        while (GetTickCount64() < fin) {
            const Bytes b = vexo::win::leerAlmacen(ruta);
            ++lecturas;
            enteras += (b == contenido(0) || b == contenido(1) || b == json);
            Sleep(1);
        }
        SetEvent(parar);
        comprobar(prueba::esperarFin(otro) == 0, "el otro proceso guardó sin fallar");
        std::printf("# %d lecturas mientras otro proceso reemplazaba el archivo\n", lecturas);
        comprobar(lecturas > 10 && enteras == lecturas, "quien lee nunca ve un archivo a medio escribir");
        comprobar(archivosEn(carpeta) == 1, "tampoco quedan temporales");
    }
    return prueba::fin();
}
