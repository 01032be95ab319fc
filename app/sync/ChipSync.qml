import QtQuick
import QtQuick.Controls
import Vexo

// The files screen's sync chip: the live sync status, or "Carpeta Vexo" with a
// crossed-out cloud while the sync is off. Pressing it opens the sync panel;
// whenever the panel closes, alCerrarPanel (a function) is called.
AbstractButton {
    id: chip
    objectName: "ChipSync"
    property var alCerrarPanel: null
    readonly property color tono: EstadoSync.color
    readonly property alias panel: panel

    hoverEnabled: true
    leftPadding: 10
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    implicitWidth: leftPadding + iconoChip.width + fila.spacing + Math.min(etiquetaChip.implicitWidth, 150) + rightPadding
    readonly property real anchoMinimo: leftPadding + iconoChip.width + rightPadding
    implicitHeight: topPadding + fila.implicitHeight + bottomPadding

    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(chip.tono.r, chip.tono.g, chip.tono.b, chip.hovered ? 0.14 : 0.08)
        border.width: 1
        border.color: Qt.rgba(chip.tono.r, chip.tono.g, chip.tono.b, 0.35)
    }

    contentItem: Row {
        id: fila
        spacing: 6
        Icono {
            id: iconoChip
            objectName: "iconoChip"
            anchors.verticalCenter: parent.verticalCenter
            nombre: EstadoSync.icono
            tamano: 18
            color: chip.tono
        }
        Text {
            id: etiquetaChip
            objectName: "etiquetaChip"
            anchors.verticalCenter: parent.verticalCenter
            text: EstadoSync.etiqueta
            textFormat: Text.PlainText
            color: chip.tono
            font.pixelSize: 13
            font.weight: Font.Medium
            elide: Text.ElideRight
            // At most 150 units; in a narrow header it gives way, down to the
            // icon alone.
            readonly property real cabe: chip.availableWidth - iconoChip.width - fila.spacing
            width: Math.max(0, Math.min(implicitWidth, 150, cabe))
            visible: width >= 48
        }
    }

    onClicked: panel.open()
    Accessible.name: EstadoSync.etiqueta

    PanelSync {
        id: panel
        onClosed: {
            if (typeof chip.alCerrarPanel === "function")
                chip.alCerrarPanel()
        }
    }
}
