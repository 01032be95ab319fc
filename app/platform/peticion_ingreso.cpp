#include "platform/peticion_ingreso.h"

namespace {
bool metodoValido(QByteArrayView m)
{
    if (m.isEmpty() || m.size() > 16)
        return false;
    for (char c : m) {
        if (c < 'A' || c > 'Z')
            return false;
    }
    return true;
}

// An origin-form target of visible ASCII: no spaces, controls or other bytes,
// and no fragment, so what comes back is only ever a path and a query.
bool destinoValido(QByteArrayView d)
{
    if (d.isEmpty() || d.front() != '/')
        return false;
    for (char c : d) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x21 || b > 0x7e || c == '#')
            return false;
    }
    return true;
}
}

PeticionIngreso leerPeticionIngreso(QByteArrayView datos)
{
    PeticionIngreso p;
    // Empty lines before the request line are ignored, as HTTP asks.
    qsizetype inicio = 0;
    while (inicio < datos.size() && (datos[inicio] == '\r' || datos[inicio] == '\n'))
        ++inicio;

    // The head ends at the first empty line (CRLF or a bare LF).
    qsizetype fin = -1;
    for (qsizetype i = datos.indexOf('\n', inicio); i >= 0; i = datos.indexOf('\n', i + 1)) {
        if (i + 1 < datos.size() && datos[i + 1] == '\n') {
            fin = i + 2;
            break;
        }
        if (i + 2 < datos.size() && datos[i + 1] == '\r' && datos[i + 2] == '\n') {
            fin = i + 3;
            break;
        }
    }
    if ((fin < 0 ? datos.size() : fin) > kCabeceraMaximaIngreso) {
        p.estado = PeticionIngreso::Estado::Grande;
        return p;
    }

    // The request line is judged as soon as it is whole.
    const qsizetype finLinea = datos.indexOf('\n', inicio);
    if (finLinea < 0)
        return p;
    QByteArrayView linea = datos.sliced(inicio, finLinea - inicio);
    if (linea.endsWith('\r'))
        linea.chop(1);
    const qsizetype e1 = linea.indexOf(' ');
    const qsizetype e2 = e1 < 0 ? -1 : linea.indexOf(' ', e1 + 1);
    if (e2 < 0 || linea.indexOf(' ', e2 + 1) >= 0) {
        p.estado = PeticionIngreso::Estado::Invalida;
        return p;
    }
    const QByteArrayView metodo = linea.first(e1);
    const QByteArrayView destino = linea.sliced(e1 + 1, e2 - e1 - 1);
    const QByteArrayView version = linea.sliced(e2 + 1);
    if (!metodoValido(metodo) || !destinoValido(destino) || (version != "HTTP/1.1" && version != "HTTP/1.0")) {
        p.estado = PeticionIngreso::Estado::Invalida;
        return p;
    }
    if (fin < 0)
        return p;

    p.estado = PeticionIngreso::Estado::Lista;
    p.metodo = metodo.toByteArray();
    p.destino = destino.toByteArray();
    const qsizetype pregunta = destino.indexOf('?');
    p.ruta = (pregunta < 0 ? destino : destino.first(pregunta)).toByteArray();
    return p;
}
