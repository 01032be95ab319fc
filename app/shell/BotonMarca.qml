import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Vexo

// The gradient action button: enabled exactly when it has an action and is not busy.
Item {
    id: boton
    property string texto
    property string icono
    property var alPulsar: null
    property bool cargando: false
    readonly property bool habilitado: typeof alPulsar === "function" && !cargando

    implicitHeight: 52
    implicitWidth: fila.implicitWidth + 48
    height: 52
    opacity: habilitado ? 1.0 : 0.6
    Behavior on opacity { NumberAnimation { duration: 150 } }
    Accessible.role: Accessible.Button
    Accessible.name: texto
    Accessible.onPressAction: pulsar()
    // Reached with Tab and pressed with Space or Enter, like any button.
    activeFocusOnTab: true
    Keys.onSpacePressed: pulsar()
    Keys.onReturnPressed: pulsar()
    Keys.onEnterPressed: pulsar()
    function pulsar() {
        if (habilitado)
            alPulsar()
    }

    Sombra {
        anchors.fill: forma
        radio: forma.radius
        desplazamiento: 8
        desenfoque: 18
        color: Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, 0.35)
    }
    Rectangle {
        id: forma
        anchors.fill: parent
        radius: 14
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#5AA9FF" }
            GradientStop { position: 0.55; color: "#3B6CF6" }
            GradientStop { position: 1; color: "#1A1AE6" }
        }
    }
    Rectangle { // keyboard focus ring
        anchors.fill: parent
        anchors.margins: -3
        radius: 17
        color: "transparent"
        border.width: 2
        border.color: "#3B6CF6"
        visible: boton.activeFocus
    }
    Ripple {
        anchors.fill: parent
        clipRadius: 14
        pressed: area.pressed
        anchor: area
        active: area.pressed
        color: Qt.rgba(1, 1, 1, 0.25)
    }
    Row {
        id: fila
        anchors.centerIn: parent
        spacing: 10
        width: Math.min(implicitWidth, boton.width - 24)
        BusyIndicator {
            Accessible.ignored: true // the button itself is named and read
            visible: boton.cargando
            running: boton.cargando
            width: 20
            height: 20
            padding: 0
            Material.accent: "white"
            anchors.verticalCenter: parent.verticalCenter
        }
        Icono {
            visible: !boton.cargando
            nombre: boton.icono
            tamano: 22
            color: "white"
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            Accessible.ignored: true
            text: boton.texto
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 15
            font.bold: true
            elide: Text.ElideRight
            maximumLineCount: 1
            width: Math.min(implicitWidth, boton.width - 24 - 30)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: boton.habilitado
        cursorShape: boton.habilitado ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: boton.pulsar()
    }
}
