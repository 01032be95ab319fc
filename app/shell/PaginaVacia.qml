import QtQuick
import QtQuick.Controls
import Vexo

// A destination whose screen is not built yet: its label on an empty page.
Page {
    property bool activa: false
    property var volver: null
    property string etiqueta
    background: null
    Label {
        anchors.centerIn: parent
        text: parent.etiqueta
        font.pixelSize: 22
        color: Estilo.textoSuave
    }
}
