#include "assistant/interlineado.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

void Interlineado::setDocumento(QQuickTextDocument *d)
{
    _documento = d;
    Q_EMIT cambio();
    aplicar();
}

void Interlineado::setFactor(qreal f)
{
    _factor = f;
    Q_EMIT cambio();
    aplicar();
}

void Interlineado::aplicar()
{
    if (!_documento || !_documento->textDocument())
        return;
    QTextCursor cursor(_documento->textDocument());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat formato;
    formato.setLineHeight(_factor * 100.0, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(formato);
}
