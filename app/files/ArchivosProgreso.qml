import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vexo

// The upload progress box: the "Subiendo i de n: nombre" line and an
// indeterminate brand-blue bar with rounded ends (the count is in the text).
Rectangle {
    id: progreso
    property string texto
    implicitHeight: columna.implicitHeight + 28
    radius: 14
    color: Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, Estilo.oscuro ? 0.16 : 0.08)

    ColumnLayout {
        id: columna
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10
        Label {
            objectName: "textoSubiendo"
            text: progreso.texto
            textFormat: Text.PlainText
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
        }
        Rectangle {
            id: pista
            Layout.fillWidth: true
            height: 6
            radius: 3
            clip: true
            color: Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, 0.2)
            Rectangle {
                id: tramo
                width: pista.width * 0.35
                height: parent.height
                radius: 3
                color: "#3B6CF6"
                x: -width
                NumberAnimation on x {
                    from: -tramo.width
                    to: pista.width
                    duration: 1300
                    loops: Animation.Infinite
                    running: progreso.visible
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
