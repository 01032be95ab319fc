#pragma once
// The reload rule of a home-shell destination: it loads once when it is built,
// and again each time the person brings it back to the front. The shell marks
// a new destination active right after building it; that is not a return.

struct Regreso {
    bool activa = false;
    bool vistaAntes = false; // has been the destination on show
    bool iniciada = false;   // has done its first load

    // True only the first time: the destination was built and loads now.
    bool iniciar()
    {
        if (iniciada)
            return false;
        iniciada = true;
        return true;
    }

    // Takes the shell's new flag; true when the destination came back to the
    // front after its first load, so it loads again.
    bool fijar(bool nueva)
    {
        const bool vuelta = nueva && !activa && vistaAntes;
        activa = nueva;
        if (nueva)
            vistaAntes = true;
        return vuelta && iniciada;
    }
};
