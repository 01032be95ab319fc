/*
 * Manages one desktop entry that starts the program at log-in. contenido builds the entry and
 * appends a SHA-256 fingerprint of everything above it. estado reads the file back and classifies
 * it as absent, ours and unchanged, or foreign. poner and quitar consult estado first: only an
 * absent or unchanged entry is written, and only an unchanged one is removed. Both do nothing
 * until habilitar has stored a program.
 */
#include "platform/arranque_automatico.h"

#include "platform/archivo_atomico.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {
const QByteArray kHuella = "X-Vexo-Huella=";

QByteArray huellaDe(const QByteArray &texto)
{
    // Hex SHA-256, 64 characters long, over the exact bytes before the fingerprint line.
    return QCryptographicHash::hash(texto, QCryptographicHash::Sha256).toHex();
}

QByteArray leer(const QString &ruta, bool *existe)
{
    QFile f(ruta);
    *existe = f.exists();
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
}

ArranqueAutomatico &ArranqueAutomatico::i()
{
    static ArranqueAutomatico a;
    return a;
}

void ArranqueAutomatico::habilitar(const QString &programa)
{
    // A line break in the path would end the key and start another one.
    const bool control = std::any_of(programa.begin(), programa.end(), [](QChar c) { return c.unicode() < 0x20; });
    // An empty program leaves the feature off, as habilitada reports.
    _programa = control ? QString() : programa;
}

QString ArranqueAutomatico::ruta()
{
    // XDG base directories: a relative XDG_CONFIG_HOME is ignored.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/vexo.desktop");
}

QString ArranqueAutomatico::contenido(const QString &programa)
{
    // A string value escapes its backslashes.
    QString probar = programa;
    // Example: a path a\b is written a\\b after TryExec=. Exec uses orden's own quoting instead.
    probar.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    QByteArray texto = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Vexo\n"
                       "Comment=Keeps the Vexo folder uploaded\n"
                       "Comment[es]=Mantiene subida la carpeta de Vexo\n"
                       "TryExec=" + probar.toUtf8() + "\n"
                       "Exec=" + orden(programa).toUtf8() + "\n"
                       "Icon=vexo\n"
                       "Terminal=false\n";
    return QString::fromUtf8(texto + kHuella + huellaDe(texto) + '\n');
}

QString ArranqueAutomatico::programaPara(const QString &ejecutable)
{
    const QString enPath = QStandardPaths::findExecutable(QStringLiteral("vexo"));
    const QString real = QFileInfo(ejecutable).canonicalFilePath();
    // Canonical paths resolve links, so a PATH entry that links to the running executable still
    // counts. A missing file yields an empty path, and the given path is kept.
    if (!enPath.isEmpty() && !real.isEmpty() && QFileInfo(enPath).canonicalFilePath() == real)
        return QStringLiteral("vexo");
    return ejecutable;
}

QString ArranqueAutomatico::orden(const QString &programa)
{
    if (programa == QLatin1String("vexo"))
        return QStringLiteral("vexo --oculta");
    // Quoted as the Exec key wants: inside double quotes, " ` $ and \ are
    // escaped with a backslash, and the key's own escaping doubles that
    // backslash; a literal % is written %%.
    QString entre;
    // Example: /opt/a$b becomes "/opt/a\\$b" --oculta, and /x%y becomes "/x%%y" --oculta.
    for (const QChar c : programa) {
        if (c == u'"' || c == u'`' || c == u'$')
            entre += QStringLiteral("\\\\");
        else if (c == u'\\')
            entre += QStringLiteral("\\\\\\");
        else if (c == u'%')
            entre += u'%';
        entre += c;
    }
    return u'"' + entre + QStringLiteral("\" --oculta");
}

ArranqueAutomatico::Estado ArranqueAutomatico::estado() const
{
    bool existe = false;
    const QByteArray texto = leer(ruta(), &existe);
    if (!existe)
        return Estado::Ausente;
    // Ours and unchanged: the last line is the fingerprint of everything before it.
    const qsizetype k = texto.lastIndexOf('\n' + kHuella);
    if (k < 0 || !texto.endsWith('\n'))
        return Estado::Ajena;
    const QByteArray antes = texto.left(k + 1);
    // The fingerprint runs from after "X-Vexo-Huella=" up to the final newline, which chopped
    // removes.
    const QByteArray huella = texto.mid(k + 1 + kHuella.size()).chopped(1);
    return huella == huellaDe(antes) ? Estado::Propia : Estado::Ajena;
}

bool ArranqueAutomatico::poner()
{
    if (!habilitada() || estado() == Estado::Ajena)
        return false;
    const QString destino = ruta();
    const QByteArray texto = contenido(_programa).toUtf8();
    bool existe = false;
    // An identical entry is left untouched, so the file is not rewritten on every start.
    if (leer(destino, &existe) == texto)
        return true;
    try {
        if (!QDir().mkpath(QFileInfo(destino).absolutePath()))
            return false;
        // The mode 0644 lets the desktop session read the entry; mkpath above creates the
        // autostart folder when it is missing.
        escribirAtomico(destino, texto, 0644);
    } catch (...) {
        return false;
    }
    return true;
}

bool ArranqueAutomatico::quitar()
{
    if (!habilitada() || estado() != Estado::Propia)
        return false;
    // Returns false both when the file is left alone and when removing it fails.
    return QFile::remove(ruta());
}
