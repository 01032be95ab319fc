/*
 * A test fills the four public queues before it starts a screen action, then reads what the code
 * asked for from pedidos, eleccionesPedidas and avisos. None of the overrides awaits anything.
 * elegirCarpeta consumes no queue and answers nullopt every time.
 */
#pragma once
// The dialog seam answered from a script, for tests: each kind of request takes
// the next scripted answer (or dismisses when none is left) and is recorded.

#include "platform/interaccion.h"

#include <QQueue>
#include <QStringList>

class InteraccionGuion : public Interaccion {
public:
    QQueue<std::optional<QString>> textos;
    QQueue<bool> confirmaciones;
    QQueue<std::optional<QString>> elecciones;
    QQueue<QList<ArchivoElegido>> archivos;

    struct Eleccion {
        QString titulo;
        QString encabezado;
        QList<OpcionEleccion> opciones;
        bool enHoja = false;
    };
    // elegir writes here instead of into pedidos, so its option list is kept whole for the test to
    // inspect.
    QList<Eleccion> eleccionesPedidas;
    QStringList pedidos;    // "texto|titulo|boton|inicial", "confirmar|titulo|texto|boton", "archivos|titulo"
    QStringList avisos;     // "texto" or "ERROR texto"

    QCoro::Task<std::optional<QString>> pedirTexto(QString titulo, QString boton, QString inicial) override
    {
        pedidos.append(QStringList{"texto", titulo, boton, inicial}.join('|'));
        co_return textos.isEmpty() ? std::nullopt : textos.dequeue();
    }
    QCoro::Task<bool> confirmar(QString titulo, QString texto, QString boton, bool peligro) override
    {
        // A fifth field follows the button: "peligro" for a dangerous confirmation, empty
        // otherwise, so a plain one ends in a bare "|".
        pedidos.append(QStringList{"confirmar", titulo, texto, boton, peligro ? "peligro" : ""}.join('|'));
        // With nothing scripted the answer is a refusal (false), so a delete that needs
        // confirmation does not go ahead.
        co_return confirmaciones.isEmpty() ? false : confirmaciones.dequeue();
    }
    QCoro::Task<std::optional<QString>> elegir(QString titulo, QString encabezado, QList<OpcionEleccion> opciones,
                                               bool enHoja) override
    {
        eleccionesPedidas.append({titulo, encabezado, opciones, enHoja});
        co_return elecciones.isEmpty() ? std::nullopt : elecciones.dequeue();
    }
    QCoro::Task<QList<ArchivoElegido>> elegirArchivos(QString titulo) override
    {
        pedidos.append(QStringList{"archivos", titulo}.join('|'));
        // An empty list stands for a dismissed file picker.
        co_return archivos.isEmpty() ? QList<ArchivoElegido>{} : archivos.dequeue();
    }
    QCoro::Task<std::optional<QString>> elegirCarpeta(QString titulo, QString inicio) override
    {
        pedidos.append(QStringList{"carpeta", titulo, inicio}.join('|'));
        co_return std::nullopt;
    }
    // Errors are told apart only by the "ERROR " prefix, so tests compare whole strings such as
    // "ERROR La carpeta no está vacía.".
    void aviso(QString texto, bool error) override { avisos.append(error ? QStringLiteral("ERROR ") + texto : texto); }
};
