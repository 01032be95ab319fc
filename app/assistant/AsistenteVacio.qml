import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// The empty conversation: what the assistant does and two suggestions that only
// fill in the start of a request.
Flickable {
    id: vacio
    property var estado: null
    contentHeight: Math.max(height, columna.implicitHeight + 48)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    ColumnLayout {
        id: columna
        width: Math.min(vacio.width - 40, 520)
        x: (vacio.width - width) / 2
        y: Math.max(24, (vacio.contentHeight - implicitHeight) / 2)
        spacing: 12

        Icono {
            nombre: "auto_awesome"
            tamano: 48
            color: "#3B6CF6"
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "¿Qué necesita?"
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        Label {
            text: "Busque en sus archivos o pida un documento basado en ellos.\nSolo se leen las áreas que active un administrador; su texto se envía a la IA de Quiren."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Estilo.textoSuave
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        Flow {
            spacing: 8
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: columna.width
            Layout.preferredWidth: Math.min(columna.width, buscar.implicitWidth + crear.implicitWidth + spacing)
            AsistenteChip {
                id: buscar
                objectName: "sugerenciaBuscar"
                text: "Buscar información"
                icono: "search"
                onClicked: vacio.estado.sugerir("Busque ")
            }
            AsistenteChip {
                id: crear
                objectName: "sugerenciaCrear"
                text: "Crear un documento"
                icono: "description"
                onClicked: vacio.estado.sugerir("Cree un documento de ")
            }
        }
    }
}
