/*
 * Turns an item's size, name and the view's width into what rows and cards show. The Archivos
 * singleton exposes these functions to QML, together with colour and date helpers kept elsewhere.
 */
#include "files/tipos_archivo.h"
#include "files/archivos_page.h"
#include "shell/estilo.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>

QString peso(qint64 bytes)
{
    if (bytes < 1)
        return QStringLiteral("—");
    static const char *const unidades[] = {"B", "KB", "MB", "GB"};
    double valor = double(bytes);
    int i = 0;
    // Divides by 1024 at most three times, so the unit stops at GB. For example, 1536 bytes gives
    // "1.5 KB", 1023 gives "1023 B", and sizes past GB stay in GB.
    while (valor >= 1024 && i < 3) {
        valor /= 1024;
        ++i;
    }
    // QString::number rounds half away from zero and always writes "." as the point.
    return QString::number(valor, 'f', i == 0 ? 0 : 1) + QLatin1Char(' ') + QLatin1String(unidades[i]);
}

QString iconoTipo(const QString &nombre, bool carpeta)
{
    if (carpeta)
        return QStringLiteral("folder");
    struct Tipo {
        QStringList extensiones;
        const char *icono;
    };
    static const Tipo tipos[] = {
        {{"jpg", "jpeg", "png", "gif", "webp", "heic", "svg"}, "image"},
        {{"mp4", "mov", "avi", "mkv", "webm"}, "movie"},
        {{"mp3", "wav", "m4a", "aac", "ogg"}, "music_note"},
        {{"pdf"}, "picture_as_pdf"},
        {{"zip", "rar", "7z", "gz"}, "folder_zip"},
        {{"xls", "xlsx", "csv"}, "table_chart"},
        {{"doc", "docx", "txt", "rtf"}, "description"},
    };
    const qsizetype punto = nombre.lastIndexOf(QLatin1Char('.'));
    // Only the text after the last dot counts, lower-cased. "copia.tar.GZ" gives "gz" and the
    // folder_zip icon, while "nota." yields an empty extension and the generic icon.
    const QString ext = punto < 0 ? QString() : nombre.mid(punto + 1).toLower();
    if (!ext.isEmpty()) {
        for (const Tipo &t : tipos) {
            if (t.extensiones.contains(ext))
                return QLatin1String(t.icono);
        }
    }
    return QStringLiteral("insert_drive_file");
}

QString iconoTipo(const VexoItem &item)
{
    return iconoTipo(item.nombre, item.esCarpeta);
}

int columnasCuadricula(qreal ancho)
{
    // Floor of width / 190, then clamped: 1000 gives 5 columns, 300 gives 1 and is raised to 2,
    // and a zero or negative width gives 2.
    const int columnas = ancho > 0 ? int(std::floor(ancho / 190.0)) : 0;
    return std::clamp(columnas, 2, 8);
}

QColor ArchivosQml::colorTipo(const QString &nombre, bool carpeta) const
{
    return ::colorTipo(nombre, carpeta);
}

QString ArchivosQml::fecha(const QDateTime &momento) const
{
    return ArchivosPageState::_fecha(momento);
}
