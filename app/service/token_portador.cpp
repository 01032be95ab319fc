/*
 * Accepts a token only when it is one or more bearer characters followed by nothing but "="
 * padding.
 */
#include "service/token_portador.h"

bool esTokenPortador(const QString &token)
{
    qsizetype k = 0;
    const qsizetype n = token.size();
    for (; k < n; ++k) {
        const char16_t c = token.at(k).unicode();
        const bool letra = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!letra && c != u'-' && c != u'.' && c != u'_' && c != u'~' && c != u'+' && c != u'/')
            break;
    }
    // An empty token, or one that begins with "=" or another character outside the set, stops
    // here; "ab==" passes and "ab=c" fails.
    if (k == 0)
        return false;
    for (; k < n; ++k)
        if (token.at(k) != u'=')
            return false;
    return true;
}
