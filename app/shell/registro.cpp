#include "shell/registro.h"

#include <QQmlEngine>
#include <QQuickStyle>

extern void qml_register_types_Vexo();

void registrarVexo(QQmlEngine *engine)
{
    static bool registrado = false;
    if (!registrado) {
        qml_register_types_Vexo();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        registrado = true;
    }
    engine->addImportPath(QStringLiteral("qrc:/"));
}
