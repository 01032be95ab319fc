/*
 * Reads AppsUseLightTheme, accepting only a double word, and maps it onto the window manager's
 * dark-mode attribute. VigilanteTema keeps the key open and arms a one-shot asynchronous change
 * notice that signals a manual-reset event. The constructor arms the first notice, and the caller
 * must call rearmar() after each signal.
 */
#include "tema.h"

#include <dwmapi.h>

namespace vexo::win {

namespace {
const wchar_t kClave[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const wchar_t kValor[] = L"AppsUseLightTheme";
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
const DWORD kModoOscuro = 20;
} // namespace

std::optional<bool> temaClaro()
{
    DWORD valor = 0;
    DWORD largo = sizeof valor;
    // RRF_RT_REG_DWORD makes a value of any other type fail, which yields nothing.
    if (RegGetValueW(HKEY_CURRENT_USER, kClave, kValor, RRF_RT_REG_DWORD, nullptr, &valor, &largo) != ERROR_SUCCESS)
        return std::nullopt;
    return valor != 0;
}

bool aplicarTemaBarra(HWND ventana)
{
    const std::optional<bool> claro = temaClaro();
    // An unreadable mode counts as success, because nothing was attempted.
    if (!claro)
        return true;
    // The attribute takes TRUE to ask for a dark title bar.
    const BOOL oscuro = *claro ? FALSE : TRUE;
    return SUCCEEDED(DwmSetWindowAttribute(ventana, kModoOscuro, &oscuro, sizeof oscuro));
}

std::optional<bool> animacionesActivas()
{
    BOOL activas = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &activas, 0))
        return std::nullopt;
    return activas != FALSE;
}

VigilanteTema::VigilanteTema()
{
    // The key may not exist yet on a fresh profile; creating it empty changes no setting.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kClave, 0, nullptr, 0, KEY_NOTIFY | KEY_QUERY_VALUE, nullptr, &_clave,
                        nullptr)
        != ERROR_SUCCESS) {
        _clave = nullptr;
        return;
    }
    _evento = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // An event with no notice armed would never be signalled, so it is dropped and evento()
    // returns null.
    if (_evento && !rearmar()) {
        CloseHandle(_evento);
        _evento = nullptr;
    }
}

VigilanteTema::~VigilanteTema()
{
    if (_clave)
        RegCloseKey(_clave);
    if (_evento)
        CloseHandle(_evento);
}

bool VigilanteTema::rearmar()
{
    if (!_clave || !_evento)
        return false;
    // Reset first: the event is manual-reset, so the previous signal would otherwise stay set and
    // wake a waiter at once.
    ResetEvent(_evento);
    // Watches value changes on this key only, not its subkeys. The call returns immediately, and
    // each registration signals once.
    return RegNotifyChangeKeyValue(_clave, FALSE, REG_NOTIFY_CHANGE_LAST_SET, _evento, TRUE) == ERROR_SUCCESS;
}

} // namespace vexo::win
