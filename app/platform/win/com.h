#pragma once
// COM for the calling thread as a single-threaded apartment, for the UI toolkit
// and its plugins (drag and drop, dialogs, the shell). Uninitialised when this
// object ends, only if this object initialised it.

namespace vexo::win {

class ComDelHilo {
public:
    ComDelHilo();
    ~ComDelHilo();
    ComDelHilo(const ComDelHilo &) = delete;
    ComDelHilo &operator=(const ComDelHilo &) = delete;

    // False when the thread was already in another apartment.
    bool iniciado() const { return _iniciado; }

private:
    bool _iniciado;
};

} // namespace vexo::win
