#pragma once
// The reload rule of a home-shell destination: it loads once when it is built,
// and again each time the person brings it back to the front. The shell marks
// a new destination active right after building it; that is not a return.

struct Regreso {
    bool activa = false;
    bool vistaAntes = false; // has been the destination on show

    // Takes the shell's new flag; true when the destination came back to the front.
    bool fijar(bool nueva)
    {
        const bool vuelta = nueva && !activa && vistaAntes;
        activa = nueva;
        if (nueva)
            vistaAntes = true;
        return vuelta;
    }
};
