import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vexo

// A filled text field of the theme: rounded 14, a faint brand-blue border that
// turns solid and 2 units wide with focus, a leading icon and a floating label.
TextField {
    id: campo
    property string etiqueta
    property string iconoInicio

    readonly property bool arriba: activeFocus || text.length > 0
    implicitHeight: 58
    leftPadding: iconoInicio ? 48 : 16
    rightPadding: 16
    topPadding: 24
    bottomPadding: 8
    font.pixelSize: 16
    color: Estilo.texto
    selectByMouse: true
    // The label floats (below); the placeholder is never drawn but is what Qt
    // reads as the field's description, which a password field, that Qt never
    // names, needs.
    placeholderText: etiqueta
    placeholderTextColor: "transparent"
    Accessible.name: etiqueta

    background: Rectangle {
        radius: 14
        color: Estilo.campo
        border.width: campo.activeFocus ? 2 : 1
        border.color: campo.activeFocus ? "#3B6CF6" : Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, 0.2)
    }
    Icono {
        visible: campo.iconoInicio !== ""
        nombre: campo.iconoInicio
        tamano: 22
        color: Estilo.textoSuave
        x: 14
        anchors.verticalCenter: parent.verticalCenter
    }
    Label {
        text: campo.etiqueta
        textFormat: Text.PlainText
        x: campo.leftPadding
        y: campo.arriba ? 7 : (campo.height - height) / 2
        font.pixelSize: campo.arriba ? 12 : 16
        color: campo.activeFocus ? "#3B6CF6" : Estilo.textoSuave
        Behavior on y { enabled: !Estilo.movimientoReducido; NumberAnimation { duration: 120 } }
    }
}
