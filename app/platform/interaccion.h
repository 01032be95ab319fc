#pragma once
// Dialogs, sheets, pickers and snack-bar messages, reached through one seam:
// the QML implementation shows them to the person, tests answer from a script.

#include "service/api.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>
#include <optional>

struct OpcionEleccion {
    QString clave;      // what the choice returns
    QString texto;      // label shown
    QString icono;      // icon name, may be empty
    bool marcada = false;
    bool peligro = false; // drawn in the error colour
};

class Interaccion {
public:
    virtual ~Interaccion() = default;

    // One-line prompt; the text is trimmed; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> pedirTexto(QString titulo, QString boton, QString inicial) = 0;
    // Modal confirmation; true only for the confirm button.
    virtual QCoro::Task<bool> confirmar(QString titulo, QString texto, QString boton, bool peligro = false) = 0;
    // A dialog (enHoja false) or bottom sheet (true) of choices; the chosen key or none.
    virtual QCoro::Task<std::optional<QString>> elegir(QString titulo, QString encabezado, QList<OpcionEleccion> opciones,
                                                       bool enHoja) = 0;
    // File-open dialog, several files; empty when cancelled.
    virtual QCoro::Task<QList<ArchivoElegido>> elegirArchivos(QString titulo) = 0;
    // Folder-choosing dialog, opened in the folder `inicio` (or the nearest one
    // of its parents that exists); a local path or none.
    virtual QCoro::Task<std::optional<QString>> elegirCarpeta(QString titulo, QString inicio) = 0;
    // Snack-bar message (4 s, queued); error draws it in the error colour.
    virtual void aviso(QString texto, bool error = false) = 0;

    // One-line prompt with a labelled field of at most `maximo` characters, the
    // count of typed characters shown under it when `contador`; trimmed; none
    // when cancelled. Without a view of its own it falls back to pedirTexto.
    virtual QCoro::Task<std::optional<QString>> pedirTextoLimitado(QString titulo, QString boton, QString inicial,
                                                                   QString etiqueta, int maximo, bool contador);
    // A modal notice that only its one button closes; finishes when it is closed.
    virtual QCoro::Task<> informar(QString titulo, QString texto, QString boton);
    // Modal question with a scrollable text and, before "botonNo" and the filled
    // "boton", a text button "enlace" that opens `direccion` in the browser and
    // leaves the dialog open. True only for "boton"; Escape or an outside tap is no.
    virtual QCoro::Task<bool> confirmarConEnlace(QString titulo, QString texto, QString boton, QString botonNo,
                                                 QString enlace, QUrl direccion)
    {
        Q_UNUSED(botonNo);
        Q_UNUSED(enlace);
        Q_UNUSED(direccion);
        co_return co_await confirmar(titulo, texto, boton);
    }
};

// The process-wide seam: the QML implementation installs itself when the root
// view is built; tests install a scripted one.
Interaccion &interaccion();
void instalarInteraccion(Interaccion *i);
