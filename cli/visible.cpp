/*
 * Replaces each UTF-16 unit below 0x20 or from 0x7F to 0x9F with \xHH in uppercase hex, so ESC
 * (0x1B) prints as \x1B.
 */
#include "visible.h"

QString visible(const QString &texto)
{
    QString res;
    res.reserve(texto.size());
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            res += QStringLiteral("\\x") + QString::number(uint(u), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            res += c;
    }
    return res;
}
