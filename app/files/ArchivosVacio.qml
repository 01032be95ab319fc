import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// A centred notice: the icon in brand blue inside a pale circle, the title, an
// optional detail line and an optional action.
ColumnLayout {
    id: vacio
    property string icono
    property string titulo
    property string detalle
    property string accion
    signal accionPulsada()
    spacing: 10

    Rectangle {
        width: 88; height: 88; radius: 44
        color: Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, Estilo.oscuro ? 0.16 : 0.08)
        Layout.alignment: Qt.AlignHCenter
        Icono {
            anchors.centerIn: parent
            nombre: vacio.icono
            tamano: 44
            color: "#3B6CF6"
        }
    }
    Label {
        objectName: "tituloVacio"
        text: vacio.titulo
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: 17
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    Label {
        objectName: "detalleVacio"
        visible: vacio.detalle !== ""
        Accessible.ignored: !visible
        text: vacio.detalle
        textFormat: Text.PlainText
        color: Estilo.textoSuave
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    Button {
        objectName: "accionVacio"
        visible: vacio.accion !== ""
        Accessible.ignored: !visible
        text: vacio.accion
        flat: true
        font.capitalization: Font.MixedCase
        Material.foreground: "#3B6CF6"
        onClicked: vacio.accionPulsada()
        Layout.alignment: Qt.AlignHCenter
    }
}
