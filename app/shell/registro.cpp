/*
 * Prepares a QML engine for the Vexo module.
 */
#include "shell/registro.h"
#include "shell/fuentes.h"
#include "shell/logo_blanco.h"

#include <QQmlEngine>
#include <QQuickStyle>

extern void qml_register_types_Vexo();

void registrarVexo(QQmlEngine *engine)
{
    // Fonts, type registration and style are process-wide, so they run on the first call only. The
    // import path and image provider belong to each engine.
    static bool registrado = false;
    if (!registrado) {
        prepararFuentes();
        qml_register_types_Vexo();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        registrado = true;
    }
    engine->addImportPath(QStringLiteral("qrc:/"));
    if (!engine->imageProvider(QStringLiteral("vexo")))
        engine->addImageProvider(QStringLiteral("vexo"), new ImagenesVexo);
}
