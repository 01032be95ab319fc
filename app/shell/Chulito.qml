import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Vexo

// The green mark of items the folder sync uploaded.
Item {
    id: chulito
    property real tamano: 16
    width: tamano
    height: tamano
    DropShadow {
        anchors.fill: circulo
        source: circulo
        radius: 4
        samples: 9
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
