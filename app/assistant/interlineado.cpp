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
    // Once the text item has finished taking its new text: changing the
    // document from inside its own change notification breaks its layout.
    QMetaObject::invokeMethod(this, &Interlineado::_aplicarYa, Qt::QueuedConnection);
}

void Interlineado::_aplicarYa()
{
    QTextDocument *documento = _documento ? _documento->textDocument() : nullptr;
    if (!documento)
        return;
    // Positions only: moving by lines would ask the layout, which may be mid-update.
    QTextCursor cursor(documento);
    cursor.setPosition(0);
    cursor.setPosition(documento->characterCount() - 1, QTextCursor::KeepAnchor);
    QTextBlockFormat formato;
    formato.setLineHeight(_factor * 100.0, QTextBlockFormat::ProportionalHeight);
    cursor.beginEditBlock();
    cursor.mergeBlockFormat(formato);
    cursor.endEditBlock();
}
