#pragma once
// Windows' light or dark app mode: the per-user registry value
// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize\AppsUseLightTheme
// (a double word, 0 for dark), the window title bar that follows it through the
// desktop window manager, and a watch that signals when the value changes.

#include <windows.h>

#include <optional>

namespace vexo::win {

// True for light, false for dark; nothing when the value is missing or not a double word.
std::optional<bool> temaClaro();

// Sets the title bar of `ventana` dark when the app mode is dark and light
// otherwise; leaves it alone when the mode cannot be read. False when the
// window manager refused the attribute (older systems).
bool aplicarTemaBarra(HWND ventana);

// Whether the system animates controls and windows (the "show animations"
// setting); nothing when it cannot be read. Off means the person wants reduced motion.
std::optional<bool> animacionesActivas();

// Signals its event once after any change under the theme's registry key; call
// rearmar() after each signal to hear the next one.
class VigilanteTema {
public:
    VigilanteTema();
    ~VigilanteTema();
    VigilanteTema(const VigilanteTema &) = delete;
    VigilanteTema &operator=(const VigilanteTema &) = delete;

    // Manual-reset event, to wait on; null when the key could not be watched.
    HANDLE evento() const { return _evento; }
    bool rearmar();

private:
    HKEY _clave = nullptr;
    HANDLE _evento = nullptr;
};

} // namespace vexo::win
