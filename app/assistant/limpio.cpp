/*
 * Three patterns compiled once and applied in a fixed order; the bold pattern is lazy, so "**a** y
 * **b**" becomes "a y b".
 */
#include "assistant/limpio.h"

#include <QRegularExpression>

QString limpio(const QString &texto)
{
    static const QRegularExpression negrita(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    static const QRegularExpression titulo(QStringLiteral("^#{1,6}\\s+"), QRegularExpression::MultilineOption);
    static const QRegularExpression lista(QStringLiteral("^(\\s*)[*-]\\s+"), QRegularExpression::MultilineOption);
    QString r = texto;
    r.replace(negrita, QStringLiteral("\\1"));
    r.remove(titulo);
    r.replace(lista, QStringLiteral("\\1• "));
    return r;
}
