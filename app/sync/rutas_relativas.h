#pragma once
// How the sync splits paths into folders and names. On Windows both "/" and
// "\" separate the parts of a path, and index keys always use "/". Elsewhere
// only "/" does: "\" is an ordinary character of a name, so a file called
// barra\invertida.txt stays one file in the sync root, with that key.

#include <QString>

namespace rutas {

inline bool esSeparador(QChar c)
{
#ifdef Q_OS_WIN
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
#else
    return c == QLatin1Char('/');
#endif
}

inline qsizetype ultimoSeparador(const QString &ruta)
{
    for (qsizetype k = ruta.size() - 1; k >= 0; --k)
        if (esSeparador(ruta.at(k)))
            return k;
    return -1;
}

// The last part of a path: the name of the file or folder.
inline QString ultimoComponente(const QString &ruta)
{
    return ruta.mid(ultimoSeparador(ruta) + 1);
}

// The first part of a relative path: its top folder, or the name itself.
inline QString primerComponente(const QString &ruta)
{
    for (qsizetype k = 0; k < ruta.size(); ++k)
        if (esSeparador(ruta.at(k)))
            return ruta.left(k);
    return ruta;
}

// The folder part of a relative path; empty for a name in the root.
inline QString carpetaDe(const QString &relativa)
{
    const qsizetype corte = ultimoSeparador(relativa);
    return corte < 0 ? QString() : relativa.left(corte);
}

// The path without the separators at its end, never shorter than `minimo`.
inline QString sinSeparadorFinal(QString ruta, qsizetype minimo = 1)
{
    while (ruta.size() > minimo && esSeparador(ruta.back()))
        ruta.chop(1);
    return ruta;
}

// An index key: the relative path with "/" between its parts.
inline QString clave(QString relativa)
{
#ifdef Q_OS_WIN
    relativa.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    return relativa;
}

}
