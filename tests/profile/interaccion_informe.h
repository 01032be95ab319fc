#pragma once
// The scripted dialog seam with the one-button notice held open until the
// test lets it close, to see what waits for it.

#include "interaccion_guion.h"

#include <QStringList>
#include <chrono>
#include <qcoro/qcorotimer.h>

class InteraccionInforme : public InteraccionGuion {
public:
    QStringList informes; // "titulo|texto|boton"
    bool cerrarInforme = true;

    QCoro::Task<> informar(QString titulo, QString texto, QString boton) override
    {
        informes.append(QStringList{titulo, texto, boton}.join('|'));
        while (!cerrarInforme)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
};
