#pragma once
// Text from the service or from file names, made safe to print on a terminal
// or into a plain listing: control characters (C0, DEL and C1, which include
// the escape sequences that retitle or clear a terminal, and the line breaks
// and tabs that would split a listing's lines and columns) are written as
// "\xHH". Everything else, and every --json output, stays exactly as it is.

#include <QString>

QString visible(const QString &texto);
