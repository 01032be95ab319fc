import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// A light chip: an optional icon and a label cut with an ellipsis, rounded,
// outlined, filled pale blue when chosen. Light enough for a thousand of them.
AbstractButton {
    id: chip
    property string icono
    property bool elegido: false
    property real anchoMaximo: 280
    text: ""
    focusPolicy: Qt.StrongFocus
    implicitHeight: 34
    implicitWidth: Math.min(anchoMaximo, fila.implicitWidth + 24)
    Accessible.name: text
    Accessible.role: Accessible.Button
    Keys.onSpacePressed: clicked()
    Keys.onReturnPressed: clicked()

    background: Rectangle {
        radius: 10
        color: chip.elegido ? Estilo.contenedorPrimario
                            : (chip.hovered ? Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, 0.08) : "transparent")
        border.width: chip.activeFocus ? 2 : 1
        border.color: chip.activeFocus || chip.elegido ? "#3B6CF6" : Qt.rgba(0.5, 0.55, 0.65, 0.45)
    }
    contentItem: Item {
        implicitWidth: fila.implicitWidth
        implicitHeight: fila.implicitHeight
        Row {
            id: fila
            anchors.verticalCenter: parent.verticalCenter
            x: Math.max(0, (parent.width - width) / 2)
            spacing: 6
            Icono {
                id: icono
                visible: chip.icono !== "" || chip.elegido
                nombre: chip.elegido && chip.icono === "" ? "check" : chip.icono
                tamano: 18
                color: "#3B6CF6"
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                text: chip.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                width: Math.min(implicitWidth, chip.anchoMaximo - 24 - (icono.visible ? icono.width + 6 : 0))
                color: Estilo.texto
                font.pixelSize: 14
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
