/*
 * Draws the upload progress line on standard error. The constructor, only on a terminal, hooks
 * each reply that Api::i() announces through subidaEnviada and forwards its uploadProgress to
 * _mostrar, which redraws the line after a carriage return and an erase-line sequence. The
 * destructor wipes the line if it was ever drawn. Every connection hangs off _contexto, so they
 * all end with the object.
 */
#include "progreso.h"

#include "files/tipos_archivo.h"
#include "ordenes.h"
#include "service/api.h"

#include <QNetworkReply>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
constexpr qint64 kMinimo = 1024 * 1024;
constexpr int kIntervaloMs = 100;
}

bool ProgresoSubida::enTerminal()
{
    const char *term = std::getenv("TERM");
    return ::isatty(STDERR_FILENO) && !(term && std::strcmp(term, "dumb") == 0);
}

QString ProgresoSubida::linea(const QString &nombre, qint64 enviados, qint64 total)
{
    const int porcentaje = total > 0 ? int(enviados * 100 / total) : 0;
    return nombre + QStringLiteral(": ") + QString::number(porcentaje) + QStringLiteral(" % (")
         + (enviados > 0 ? peso(enviados) : QStringLiteral("0 B"))
         + QStringLiteral(" de ") + peso(total) + QLatin1Char(')');
}

ProgresoSubida::ProgresoSubida(const QString &nombre) : _nombre(nombre)
{
    if (!enTerminal())
        return;
    // A name's own line breaks would break the line rewritten in place.
    _nombre.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    QObject::connect(&Api::i(), &Api::subidaEnviada, &_contexto, [this](QNetworkReply *reply) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, &_contexto,
                         [this](qint64 enviados, qint64 total) { _mostrar(enviados, total); });
    });
}

ProgresoSubida::~ProgresoSubida()
{
    if (_mostrado) {
        // Back to the start of the line and clear it.
        errores() << "\r\x1b[K";
        errores().flush();
    }
}

void ProgresoSubida::_mostrar(qint64 enviados, qint64 total)
{
    // Files under 1 MiB draw nothing, and neither does an unknown total of 0 or -1, which also
    // keeps the division below away from a zero total.
    if (total < kMinimo)
        return;
    const int porcentaje = int(enviados * 100 / total);
    // Redraws only when the whole percentage changes and at most once every 100 ms, except for the
    // update where enviados reaches total, which the interval never holds back.
    if (porcentaje == _porcentaje || (_ultimo.isValid() && _ultimo.elapsed() < kIntervaloMs && enviados < total))
        return;
    _porcentaje = porcentaje;
    _ultimo.start();
    _mostrado = true;
    errores() << "\r\x1b[K" << linea(_nombre, enviados, total);
    errores().flush();
}
