import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// One list row: the type visual, the name with the sync mark, "Carpeta" or the
// size with the date, and the options button. Tap opens; long press (or a right
// click) opens the options.
ItemDelegate {
    id: fila
    property string nombre
    property string detalle
    property bool esCarpeta: false
    property string imagen
    property string icono
    property color tono
    property bool sincronizado: false
    signal abrir()
    signal opciones()

    height: 72
    padding: 12
    leftPadding: 12
    rightPadding: 4
    onClicked: abrir()
    onPressAndHold: opciones()
    hoverEnabled: true
    // The whole name, also when the row cuts it.
    text: nombre
    Accessible.name: nombre
    Accessible.description: detalle
    ToolTip.text: nombre
    ToolTip.visible: hovered && !opcionesFila.hovered
    ToolTip.delay: 600
    background: Rectangle {
        radius: 16
        color: fila.hovered ? Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, Estilo.oscuro ? 0.10 : 0.05) : Estilo.tarjeta
        border.width: 1
        border.color: Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, Estilo.oscuro ? 0.18 : 0.1)
    }
    contentItem: RowLayout {
        spacing: 14
        ArchivosVisual {
            esCarpeta: fila.esCarpeta
            icono: fila.icono
            tono: fila.tono
            imagen: fila.imagen
            tamanoIcono: 24
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: 0
            // The name takes what the mark leaves, never more than it needs:
            // a long name is cut and the mark stays right beside it.
            Item {
                Layout.fillWidth: true
                implicitHeight: nombreFila.implicitHeight
                Label {
                    id: nombreFila
                    objectName: "nombreFila"
                    text: fila.nombre
                    textFormat: Text.PlainText
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    width: Math.max(0, Math.min(implicitWidth, parent.width - (marca.visible ? marca.width + 6 : 0)))
                }
                // Built only on the rows that carry it.
                Loader {
                    id: marca
                    active: fila.sincronizado
                    visible: active
                    x: nombreFila.width + 6
                    anchors.verticalCenter: nombreFila.verticalCenter
                    sourceComponent: Chulito { tamano: 16 }
                }
            }
            Label {
                text: fila.detalle
                textFormat: Text.PlainText
                color: Estilo.textoSuave
                font.pixelSize: 13
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        ArchivosBotonIcono {
            id: opcionesFila
            objectName: "opcionesFila"
            icono: "more_vert"
            ayuda: "Opciones"
            nombreAccesible: "Opciones de " + fila.nombre
            tamanoIcono: 22
            tinte: Estilo.textoSuave
            onClicked: fila.opciones()
        }
    }
    // A right click opens the options; it takes only that button, so the
    // delegate never sees it as a click.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: fila.opciones()
    }
}
