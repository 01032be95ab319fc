/*
 * Loads Spanish qtbase and qtdeclarative catalogues from Qt's translations folder.
 */
#include "shell/traduccion.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool instalarTraducciones()
{
    static bool instaladas = false;
    // The flag is set only when both catalogues load, so after a failure a later call runs the
    // loop again.
    if (instaladas)
        return true;
    const QString carpeta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale espanol(QLocale::Spanish);
    bool todas = true;
    for (const char *catalogo : {"qtbase", "qtdeclarative"}) {
        // A translator that loaded is parented to the application and lives with it. One that
        // failed is deleted.
        auto *traductor = new QTranslator(QCoreApplication::instance());
        if (traductor->load(espanol, QString::fromLatin1(catalogo), QStringLiteral("_"), carpeta)) {
            QCoreApplication::installTranslator(traductor);
        } else {
            delete traductor;
            todas = false;
        }
    }
    instaladas = todas;
    return todas;
}
