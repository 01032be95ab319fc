import QtQuick
import Vexo

// A Material icon drawn from the icon font by its name.
Text {
    property string nombre
    property real tamano: 24
    text: nombre
    font.family: Estilo.iconos
    font.pixelSize: tamano
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: tamano
    height: tamano
    // The glyph's ligature name ("more_vert") means nothing read aloud.
    Accessible.ignored: true
}
