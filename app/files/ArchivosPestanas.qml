import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// The scope tabs: a single-choice segmented control (own files, shared with
// me, the company's NAS), the current scope selected.
Rectangle {
    id: pestanas
    property var opciones: []
    property string actual
    signal elegir(string valor)

    implicitHeight: 42
    radius: 21
    color: "transparent"
    border.width: 1
    border.color: Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, 0.35)
    clip: true

    RowLayout {
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0
        Repeater {
            model: pestanas.opciones
            delegate: AbstractButton {
                id: segmento
                required property var modelData
                required property int index
                objectName: "pestana_" + index
                readonly property bool elegido: modelData.valor === pestanas.actual
                checkable: false
                hoverEnabled: true
                // Each segment asks for what its icon and label need; when the
                // row is too narrow the icons go first, then the labels are cut.
                readonly property real sinIcono: leftPadding + rightPadding + etiqueta.implicitWidth
                readonly property bool conIcono: width >= sinIcono + 24
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: sinIcono + 24
                onClicked: pestanas.elegir(modelData.valor)
                Accessible.ignored: !pestanas.visible
                Accessible.role: Accessible.RadioButton
                Accessible.checked: elegido
                Accessible.name: modelData.etiqueta
                background: Rectangle {
                    radius: 20
                    color: segmento.elegido ? Estilo.contenedorPrimario
                                            : (segmento.hovered ? Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, 0.06) : "transparent")
                    Rectangle { // dividers between segments
                        visible: segmento.index > 0
                        width: 1
                        height: parent.height
                        color: Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, 0.35)
                    }
                }
                leftPadding: 10
                rightPadding: 10
                contentItem: Item {
                    implicitHeight: 24
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        Icono {
                            visible: segmento.conIcono
                            nombre: segmento.elegido ? "check" : segmento.modelData.icono
                            tamano: 18
                            color: segmento.elegido ? "#3B6CF6" : Estilo.textoSuave
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Label {
                            id: etiqueta
                            text: segmento.modelData.etiqueta
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            width: Math.max(0, Math.min(implicitWidth, segmento.availableWidth - (segmento.conIcono ? 24 : 0)))
                            font.weight: segmento.elegido ? Font.DemiBold : Font.Normal
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }
    }
}
