/*
 * Turns message objects into Burbuja values and serves them to QML through ModeloMensajes. The
 * model keeps each raw message and its derived bubble in two parallel lists of equal length.
 * agregar and reemplazar fill both lists, while setHayConversacion recomputes only the reportable
 * flag. burbujaDe reads rol, texto, creados and fuentes, and trozosDe splits the cleaned text into
 * pieces.
 */
#include "assistant/burbuja.h"
#include "assistant/limpio.h"
#include "service/json_util.h"

QString textoMiembro(const QJsonObject &o, const char *clave)
{
    const QJsonValue v = o.value(QLatin1String(clave));
    // Missing and null members both give an empty string; any other value goes through textoDe.
    return v.isUndefined() || v.isNull() ? QString() : textoDe(v);
}

Burbuja burbujaDe(const QJsonObject &mensaje, bool hayConversacion)
{
    Burbuja b;
    const QJsonValue rol = mensaje.value(QLatin1String("rol"));
    const QString r = rol.isString() ? rol.toString() : QString();
    // Any rol other than usuario or error, including a missing one, is drawn as asistente.
    b.tipo = r == QLatin1String("usuario") || r == QLatin1String("error") ? r : QStringLiteral("asistente");
    b.crudo = textoMiembro(mensaje, "texto");
    b.texto = limpio(b.crudo);
    b.trozos = trozosDe(b.texto);
    const QJsonValue creados = mensaje.value(QLatin1String("creados"));
    if (creados.isArray()) {
        b.creados = creados.toArray();
        // Each entry in creados gives one button label, so botones and creados share indexes,
        // which abrirCreado relies on.
        for (const QJsonValue &c : b.creados)
            b.botones.append(QStringLiteral("Descargar ") + textoMiembro(c.toObject(), "nombre"));
    }
    const QJsonValue fuentes = mensaje.value(QLatin1String("fuentes"));
    if (fuentes.isArray()) {
        b.fuentes = fuentes.toArray();
        for (const QJsonValue &f : b.fuentes)
            b.chips.append(textoMiembro(f.toObject(), "nombre"));
    }
    // Reporting needs the literal rol asistente, so a message drawn as an answer only because its
    // rol was missing or different cannot be reported. Neither can one with blank text.
    b.reportable = r == QLatin1String("asistente") && hayConversacion && !b.crudo.trimmed().isEmpty();
    return b;
}

QStringList trozosDe(const QString &texto, qsizetype maximo)
{
    QStringList trozos;
    qsizetype desde = 0;
    // Example with maximo 10 on "abcde\nfghijklmnop": the last break at or before index 9 is at 5,
    // so "abcde" is taken and desde becomes 6. The remaining 11 characters have no break or space,
    // so they are cut hard at 10, leaving "p" for the last piece.
    while (texto.size() - desde > maximo) {
        // The line break between two pieces is the break between their blocks.
        const qsizetype salto = texto.lastIndexOf(QLatin1Char('\n'), desde + maximo - 1);
        // A break exactly at desde is not used, which avoids an empty piece; the space search or a
        // hard cut is used instead.
        if (salto > desde) {
            trozos.append(texto.mid(desde, salto - desde));
            desde = salto + 1;
            continue;
        }
        const qsizetype espacio = texto.lastIndexOf(QLatin1Char(' '), desde + maximo - 1);
        // A space stays at the end of its piece. With neither a break nor a space, the text is cut
        // at exactly maximo characters.
        const qsizetype corte = espacio > desde ? espacio + 1 : desde + maximo;
        trozos.append(texto.mid(desde, corte - desde));
        desde = corte;
    }
    // The remainder, possibly empty, is always added last, so the result is never an empty list.
    trozos.append(texto.mid(desde));
    return trozos;
}

int ModeloMensajes::rowCount(const QModelIndex &padre) const
{
    return padre.isValid() ? 0 : int(_mensajes.size());
}

QVariant ModeloMensajes::data(const QModelIndex &indice, int rol) const
{
    // Rows past _burbujas return no data; agregar and reemplazar keep both lists the same length.
    if (!indice.isValid() || indice.row() >= _burbujas.size())
        return {};
    const Burbuja &b = _burbujas.at(indice.row());
    switch (rol) {
    case TipoRol:
        return b.tipo;
    case TextoRol:
        return b.texto;
    case BotonesRol:
        return b.botones;
    case ChipsRol:
        return b.chips;
    case ReportableRol:
        return b.reportable;
    case TrozosRol:
        return b.trozos;
    default:
        return {};
    }
}

QHash<int, QByteArray> ModeloMensajes::roleNames() const
{
    return {{TipoRol, "tipo"}, {TextoRol, "texto"}, {BotonesRol, "botones"}, {ChipsRol, "chips"},
            {ReportableRol, "reportable"}, {TrozosRol, "trozos"}};
}

void ModeloMensajes::agregar(const QJsonObject &mensaje)
{
    const int n = int(_mensajes.size());
    // The insertion of the single new last row is announced before both lists grow, as the model
    // API requires.
    beginInsertRows({}, n, n);
    _mensajes.append(mensaje);
    _burbujas.append(burbujaDe(mensaje, _hayConversacion));
    endInsertRows();
}

void ModeloMensajes::reemplazar(const QList<QJsonObject> &mensajes)
{
    beginResetModel();
    _mensajes = mensajes;
    _burbujas.clear();
    for (const QJsonObject &m : _mensajes)
        _burbujas.append(burbujaDe(m, _hayConversacion));
    endResetModel();
}

void ModeloMensajes::setHayConversacion(bool hay)
{
    if (hay == _hayConversacion)
        return;
    _hayConversacion = hay;
    // Only the reportable flag depends on hayConversacion, so only it is rebuilt and only
    // ReportableRol is announced.
    for (qsizetype k = 0; k < _mensajes.size(); ++k)
        _burbujas[k].reportable = burbujaDe(_mensajes.at(k), hay).reportable;
    if (!_mensajes.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(_mensajes.size()) - 1), {ReportableRol});
}
