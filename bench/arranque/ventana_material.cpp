// Second reference for the start-up benchmark: the least a Qt Quick Controls
// window in the Material style shows (a title, a field and a button), so the
// figures also say how much of Vexo's start is the controls' own cost.
#include <QApplication>
#include <QQuickStyle>
#include <QQuickView>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQuickView vista;
    vista.setTitle(QStringLiteral("Vexo"));
    vista.setResizeMode(QQuickView::SizeRootObjectToView);
    vista.setSource(QUrl(QStringLiteral(
        "data:text/plain,import QtQuick; import QtQuick.Controls; import QtQuick.Controls.Material; "
        "import QtQuick.Layouts; Pane { ColumnLayout { anchors.centerIn: parent; "
        "Label { text: \"Ingrese a su cuenta\"; font.pixelSize: 22 } "
        "TextField { placeholderText: \"Correo o documento\" } Button { text: \"Ingresar\" } } }")));
    vista.setGeometry(10, 10, 1280, 720);
    vista.show();
    return app.exec();
}
