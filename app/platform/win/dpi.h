#pragma once
// Per-monitor DPI for the top-level window: the program declares itself
// per-monitor aware (v2) in its manifest, places and sizes its window in
// logical pixels scaled by the DPI of the monitor it opens on, and lets the
// title bar and frame follow DPI changes where the system offers that.

#include <windows.h>

namespace vexo::win {

// DPI of the monitor nearest to `punto`; 96 when the system cannot tell.
UINT dpiCercano(POINT punto);

// Logical origin and size scaled by dpi / 96, fractions dropped.
RECT escalar(POINT origen, SIZE tamano, UINT dpi);

// Calls EnableNonClientDpiScaling for `ventana` when User32 has it (looked up at
// run time, older systems lack it). Call it on WM_NCCREATE.
bool escalarMarco(HWND ventana);

} // namespace vexo::win
