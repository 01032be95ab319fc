import QtQuick
import QtQuick.Controls
import Vexo

// The green mark of items the folder sync uploaded.
Item {
    id: chulito
    property real tamano: 16
    width: tamano
    height: tamano
    Sombra {
        anchors.fill: circulo
        radio: width / 2
        desenfoque: 4
        color: Qt.rgba(0, 0, 0, 0.2)
    }
    Rectangle {
        id: circulo
        anchors.fill: parent
        radius: width / 2
        color: "#16A34A"
        border.color: "white"
        border.width: 2
        Icono {
            anchors.centerIn: parent
            nombre: "check"
            tamano: chulito.tamano * 0.62
            color: "white"
        }
    }
    HoverHandler { id: encima }
    ToolTip.visible: encima.hovered
    ToolTip.text: "Subido desde su carpeta Vexo"
}
