import QtQuick
import Qt5Compat.GraphicalEffects
import Vexo

// The logo at a given height; every visible pixel white in the dark theme.
Item {
    id: logo
    property real alto: 56
    implicitHeight: alto
    implicitWidth: imagen.implicitHeight > 0 ? alto * imagen.implicitWidth / imagen.implicitHeight : alto * 3
    Image {
        id: imagen
        anchors.fill: parent
        source: "qrc:/Vexo/logo.webp"
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        visible: !Estilo.oscuro
    }
    ColorOverlay {
        anchors.fill: imagen
        source: imagen
        color: "white"
        visible: Estilo.oscuro
    }
}
