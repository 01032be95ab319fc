/*
 * Maps item names to type colours and hands out one shared Estilo to C++ and QML. Its theme
 * properties read Apariencia, and its cambio signal follows both of Apariencia's change signals.
 */
#include "shell/estilo.h"
#include "shell/apariencia.h"

#include <QQmlEngine>

namespace {
Estilo *gEstilo = nullptr;

QString extension(const QString &nombre)
{
    // Everything after the last dot, lower-cased: "Foto.JPG" gives "jpg", while "notas" and
    // "notas." both give an empty text.
    const qsizetype punto = nombre.lastIndexOf(QLatin1Char('.'));
    return punto < 0 ? QString() : nombre.mid(punto + 1).toLower();
}
}

QColor colorTipo(const QString &nombre, bool carpeta)
{
    struct Tipo {
        QStringList extensiones;
        QRgb color;
    };
    static const Tipo tipos[] = {
        {{"jpg", "jpeg", "png", "gif", "webp", "heic", "svg"}, 0xFFEC4899},
        {{"mp4", "mov", "avi", "mkv", "webm"}, 0xFFF97316},
        {{"mp3", "wav", "m4a", "aac", "ogg"}, 0xFF14B8A6},
        {{"pdf"}, 0xFFEF4444},
        {{"zip", "rar", "7z", "gz"}, 0xFF78716C},
        {{"xls", "xlsx", "csv"}, 0xFF16A34A},
        {{"doc", "docx", "txt", "rtf"}, 0xFF6366F1},
    };
    // A folder gets the folder colour whatever its name is.
    if (carpeta)
        return QColor::fromRgba(0xFF3B6CF6);
    const QString ext = extension(nombre);
    for (const Tipo &t : tipos) {
        // An empty extension matches no list. The first list that holds the extension wins, and an
        // unknown extension falls through to the default colour.
        if (!ext.isEmpty() && t.extensiones.contains(ext))
            return QColor::fromRgba(t.color);
    }
    return QColor::fromRgba(0xFF64748B);
}

Estilo::Estilo(QObject *parent) : QObject(parent)
{
    connect(&Apariencia::i(), &Apariencia::oscuroChanged, this, &Estilo::cambio);
    connect(&Apariencia::i(), &Apariencia::movimientoReducidoChanged, this, &Estilo::cambio);
}

Estilo &Estilo::i()
{
    if (!gEstilo)
        gEstilo = new Estilo(nullptr);
    return *gEstilo;
}

Estilo *Estilo::create(QQmlEngine *, QJSEngine *)
{
    Estilo *e = &i();
    // CppOwnership keeps the QML engine from deleting the same instance that i() gives to C++.
    QQmlEngine::setObjectOwnership(e, QQmlEngine::CppOwnership);
    return e;
}

bool Estilo::oscuro() const
{
    return Apariencia::i().oscuro();
}

bool Estilo::movimientoReducido() const
{
    return Apariencia::i().movimientoReducido();
}
