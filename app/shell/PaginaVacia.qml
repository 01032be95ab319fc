import QtQuick
import QtQuick.Controls
import Vexo

// A destination whose screen is not built yet: its label on an empty page.
Page {
    id: vacia
    property bool activa: false
    property var volver: null
    property string etiqueta
    title: etiqueta
    background: null
    Label {
        anchors.centerIn: parent
        text: vacia.etiqueta
        font.pixelSize: 22
        color: Estilo.textoSuave
    }
}
