/*
 * Builds a command line whose standard parsing returns each argument unchanged, then starts the
 * installer with no console, in its own process group, without inherited handles and with its own
 * folder as working directory. It first tries to break away from the job and retries inside it
 * when that is denied. Both handles are closed at once, so nothing waits for the installer.
 */
#include "instalador.h"

#include <windows.h>

namespace vexo::win {

namespace {
// A non-empty argument with no whitespace or quote passes bare. Anything else is quoted.
// Backslashes are literal unless a quote follows them.
std::wstring citar(const std::wstring &a)
{
    if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return a;
    std::wstring r = L"\"";
    for (auto c = a.begin();; ++c) {
        size_t barras = 0;
        while (c != a.end() && *c == L'\\') {
            ++c;
            ++barras;
        }
        if (c == a.end()) {
            r.append(barras * 2, L'\\'); // doubled, so the closing quote stays a quote
            break;
        }
        if (*c == L'"') {
            // Before a quote, n backslashes become 2n+1 and then the quote, so the parser yields n
            // backslashes and a literal quote. For example, x\" becomes "x\\\"".
            r.append(barras * 2 + 1, L'\\');
            r.push_back(L'"');
        } else {
            // Backslashes not followed by a quote are read literally, so they are copied as they
            // are.
            r.append(barras, L'\\');
            r.push_back(*c);
        }
    }
    r.push_back(L'"');
    return r;
}

// Returns "error <code>", followed by the system's message when there is one, with its trailing
// newline and spaces trimmed.
std::wstring razon(DWORD codigo)
{
    wchar_t *texto = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, codigo, 0, reinterpret_cast<wchar_t *>(&texto), 0, nullptr);
    std::wstring r = n ? std::wstring(texto, n) : std::wstring();
    LocalFree(texto);
    while (!r.empty() && (r.back() == L'\n' || r.back() == L'\r' || r.back() == L' '))
        r.pop_back();
    return L"error " + std::to_wstring(codigo) + (r.empty() ? L"" : L": " + r);
}
} // namespace

std::wstring lineaDeOrdenes(const std::wstring &programa, const std::vector<std::wstring> &argumentos)
{
    // The program name is parsed by simpler rules: quotes only, never escapes.
    std::wstring linea = L"\"" + programa + L"\"";
    for (const std::wstring &a : argumentos)
        linea += L" " + citar(a);
    return linea;
}

bool iniciarDesacoplado(const std::wstring &programa, const std::vector<std::wstring> &argumentos,
                        std::wstring *error)
{
    std::wstring linea = lineaDeOrdenes(programa, argumentos);
    // Everything before the last slash or backslash: C:\x\setup.exe gives C:\x. When there is no
    // separator the result is empty and the current directory is used.
    std::wstring carpeta = programa.substr(0, programa.find_last_of(L"\\/") == std::wstring::npos
                                                  ? 0
                                                  : programa.find_last_of(L"\\/"));
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION proceso{};
    const DWORD base = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
    // Leaving the program's job keeps the installer alive when a job ends with
    // the program; a job that forbids it still lets it start inside.
    BOOL ok = CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, FALSE, base | CREATE_BREAKAWAY_FROM_JOB,
                             nullptr, carpeta.empty() ? nullptr : carpeta.c_str(), &inicio, &proceso);
    // Retries only on access denied, which is how a job that forbids breakaway refuses.
    if (!ok && GetLastError() == ERROR_ACCESS_DENIED)
        ok = CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, FALSE, base, nullptr,
                            carpeta.empty() ? nullptr : carpeta.c_str(), &inicio, &proceso);
    if (!ok) {
        if (error)
            *error = razon(GetLastError());
        return false;
    }
    CloseHandle(proceso.hThread);
    CloseHandle(proceso.hProcess);
    return true;
}

} // namespace vexo::win
