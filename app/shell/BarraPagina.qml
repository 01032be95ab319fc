import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// The top bar of a screen: a leading back button, the title on one line, and
// the screen's action buttons at the end (the bar's children).
ToolBar {
    id: barra
    property string titulo
    property string ayudaAtras: "Atrás"
    default property alias acciones: filaAcciones.data
    signal atras()

    Material.background: Estilo.superficie
    Material.foreground: Estilo.texto
    Material.elevation: 1

    RowLayout {
        anchors.fill: parent
        spacing: 4
        ArchivosBotonIcono {
            objectName: "botonAtras"
            icono: "arrow_back"
            ayuda: barra.ayudaAtras
            onClicked: barra.atras()
        }
        Label {
            objectName: "tituloBarra"
            text: barra.titulo
            textFormat: Text.PlainText
            font.pixelSize: 18
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
        }
        RowLayout {
            id: filaAcciones
            spacing: 0
        }
    }
}
