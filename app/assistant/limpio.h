#pragma once
#include <QString>

// Clean-up of an answer's text before it is shown, three replacements in order:
// bold markers "**...**" on one line are dropped and their words kept; heading
// markers at a line start ("#" to "######" and the white space after) go; list
// markers "*" and "-" at a line start, with white space after them, become "• "
// and the indentation before them stays. White space follows the usual rules,
// so the space after a marker may run over a line break.
QString limpio(const QString &texto);
