import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vexo

// One grid card: the type visual filling the upper part (sync mark in its
// corner), then the name, "Carpeta" or the size, and a compact options button.
ItemDelegate {
    id: tarjeta
    property string nombre
    property string peso
    property bool esCarpeta: false
    property string imagen
    property string icono
    property color tono
    property bool sincronizado: false
    signal abrir()
    signal opciones()

    padding: 8
    onClicked: abrir()
    onPressAndHold: opciones()
    hoverEnabled: true
    // The whole name, also when the card cuts it.
    text: nombre
    Accessible.name: nombre
    Accessible.description: peso
    ToolTip.text: nombre
    ToolTip.visible: hovered && !opcionesTarjeta.hovered
    ToolTip.delay: 600
    background: Rectangle {
        radius: 18
        color: tarjeta.hovered ? Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, Estilo.oscuro ? 0.10 : 0.04) : Estilo.tarjeta
        border.width: 1
        border.color: Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, Estilo.oscuro ? 0.18 : 0.1)
    }
    // Laid out with anchors rather than layouts: a card that scrolls in is
    // given its next item without a layout pass.
    contentItem: Item {
        ArchivosVisual {
            id: visualTarjeta
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: pie.top
            anchors.bottomMargin: 6
            esCarpeta: tarjeta.esCarpeta
            icono: tarjeta.icono
            tono: tarjeta.tono
            imagen: tarjeta.imagen
            tamanoIcono: tarjeta.esCarpeta ? 52 : 42
        }
        // Built only on the cards that carry it.
        Loader {
            active: tarjeta.sincronizado
            visible: active
            anchors.top: visualTarjeta.top
            anchors.right: visualTarjeta.right
            anchors.margins: 8
            sourceComponent: Chulito { tamano: 22 }
        }
        // The name over "Carpeta" or the size, beside the options button.
        Item {
            id: pie
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.max(nombreTarjeta.implicitHeight + pesoTarjeta.implicitHeight, opcionesTarjeta.height)
            Label {
                id: nombreTarjeta
                objectName: "nombreTarjeta"
                anchors.left: parent.left
                anchors.right: opcionesTarjeta.left
                anchors.rightMargin: 2
                y: Math.round((pie.height - implicitHeight - pesoTarjeta.implicitHeight) / 2)
                text: tarjeta.nombre
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                id: pesoTarjeta
                anchors.left: parent.left
                anchors.right: opcionesTarjeta.left
                anchors.rightMargin: 2
                anchors.top: nombreTarjeta.bottom
                text: tarjeta.peso
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Estilo.textoSuave
                elide: Text.ElideRight
            }
            ArchivosBotonIcono {
                id: opcionesTarjeta
                objectName: "opcionesTarjeta"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icono: "more_vert"
                ayuda: "Opciones"
                nombreAccesible: "Opciones de " + tarjeta.nombre
                tamanoIcono: 20
                tinte: Estilo.textoSuave
                width: 34
                height: 34
                padding: 0
                onClicked: tarjeta.opciones()
            }
        }
    }
    // A right click opens the options; it takes only that button, so the
    // delegate never sees it as a click.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: tarjeta.opciones()
    }
}
