// Baseline for the start-up benchmark: a Qt Quick window titled "Vexo" with one
// rectangle, shown as soon as it exists.
#include <QGuiApplication>
#include <QQuickView>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickView vista;
    vista.setTitle(QStringLiteral("Vexo"));
    vista.setResizeMode(QQuickView::SizeRootObjectToView);
    vista.setSource(QUrl(QStringLiteral("data:text/plain,import QtQuick; Rectangle { color: \"#F5F8FF\" }")));
    vista.setGeometry(10, 10, 1280, 720);
    vista.show();
    return app.exec();
}
