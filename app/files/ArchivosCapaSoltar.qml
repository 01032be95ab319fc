import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vexo

// Shown over the whole page while files are dragged over it: a pale brand-blue
// layer with a brand-blue border, the upload sign and where the files will go.
// It takes no pointer events, so the drop target below keeps receiving them.
Item {
    id: capa
    property string destino

    Rectangle {
        anchors.fill: parent
        anchors.margins: 12
        radius: 24
        // Pale brand blue over the page's own background, nearly opaque so the
        // listing below does not show through the text.
        color: Qt.rgba(fondo.r, fondo.g, fondo.b, 0.94)
        readonly property color fondo: Qt.tint(Estilo.fondo, Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, Estilo.oscuro ? 0.22 : 0.12))
        border.width: 2.5
        border.color: "#3B6CF6"

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            spacing: 12
            Rectangle {
                width: 84; height: 84; radius: 42
                Layout.alignment: Qt.AlignHCenter
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#5AA9FF" }
                    GradientStop { position: 0.55; color: "#3B6CF6" }
                    GradientStop { position: 1; color: "#1A1AE6" }
                }
                Icono {
                    anchors.centerIn: parent
                    nombre: "file_upload"
                    tamano: 40
                    color: "white"
                }
            }
            Label {
                text: "Suelte para subir aquí"
                font.pixelSize: 24
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            Label {
                objectName: "destinoSoltar"
                text: capa.destino
                textFormat: Text.PlainText
                color: Estilo.textoSuave
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
        }
    }
}
