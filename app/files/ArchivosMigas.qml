import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vexo

// The breadcrumb bar: "Inicio" to the scope root, then each opened folder; the
// current folder's crumb cannot be tapped. One line that scrolls sideways.
Flickable {
    id: migas
    property var nombres: []
    signal ir(int n)

    implicitHeight: 40
    contentWidth: fila.implicitWidth
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    onContentWidthChanged: contentX = Math.max(0, contentWidth - width)

    component Miga: AbstractButton {
        id: miga
        property string icono
        implicitHeight: 36
        leftPadding: 10
        rightPadding: 10
        hoverEnabled: true
        background: Rectangle {
            radius: 10
            color: miga.hovered && miga.enabled ? Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, 0.1) : "transparent"
        }
        contentItem: Row {
            spacing: 6
            Icono {
                visible: miga.icono !== ""
                nombre: miga.icono
                tamano: 18
                color: miga.enabled ? "#3B6CF6" : Estilo.texto
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                text: miga.text
                textFormat: Text.PlainText
                color: miga.enabled ? "#3B6CF6" : Estilo.texto
                font.weight: miga.enabled ? Font.Medium : Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Row {
        id: fila
        height: migas.height
        spacing: 0
        Miga {
            objectName: "migaInicio"
            text: "Inicio"
            icono: "home"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: migas.ir(0)
        }
        Repeater {
            model: migas.nombres
            delegate: Row {
                required property string modelData
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                Icono {
                    nombre: "chevron_right"
                    tamano: 18
                    color: Estilo.textoSuave
                    anchors.verticalCenter: parent.verticalCenter
                }
                Miga {
                    objectName: "miga_" + index
                    text: modelData
                    enabled: index < migas.nombres.length - 1
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: migas.ir(index + 1)
                }
            }
        }
    }
}
