#pragma once
// What the operating system asks of the host besides Qt, for the life of the
// process. Nothing on Linux. On Windows (sistema_win.cpp): the console of the
// parent, so "--help"-style output and errors are visible when started from one;
// COM for the main thread; and the title bar that follows the app mode.

class QWindow;

class Sistema {
public:
    // Before anything else in main(), so even early errors reach the console.
    Sistema();
    ~Sistema();
    Sistema(const Sistema &) = delete;
    Sistema &operator=(const Sistema &) = delete;

    // The top-level window exists; its title bar follows the app mode from now on.
    void ventanaCreada(QWindow *ventana);
};
