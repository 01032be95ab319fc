import QtQuick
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
        // Dark theme: the same picture with every visible pixel white.
        source: Estilo.oscuro ? "image://vexo/logo-blanco" : "image://vexo/logo"
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
}
