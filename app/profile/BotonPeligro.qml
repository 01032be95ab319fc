import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vexo

// A filled button in the error colours, the same in the light and dark themes.
Button {
    id: boton
    font.capitalization: Font.MixedCase
    Accessible.name: text
    contentItem: Label {
        text: boton.text
        textFormat: Text.PlainText
        font: boton.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: !boton.enabled ? Estilo.textoSuave : (Estilo.oscuro ? "#690005" : "white")
    }
    background: Rectangle {
        implicitHeight: 40
        radius: 4
        color: boton.enabled ? Estilo.error : Qt.rgba(0.5, 0.5, 0.5, 0.2)
        border.width: boton.visualFocus ? 2 : 0
        border.color: Estilo.texto
        opacity: boton.down ? 0.85 : 1
    }
}
