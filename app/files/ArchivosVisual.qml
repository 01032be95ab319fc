import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Efectos
import Vexo

// The type visual of an item: its icon in its type colour on a tinted box (a
// diagonal brand gradient for folders), or its thumbnail once that has loaded.
Item {
    id: visual
    property bool esCarpeta: false
    property string icono
    property color tono
    property string imagen
    property real tamanoIcono: 24
    property real radio: 12

    // Folders: a diagonal gradient from light blue to brand blue; files: the
    // type colour, faint.
    readonly property color desde: esCarpeta ? Qt.rgba(0x5A / 255, 0xA9 / 255, 1, 0.22)
                                             : Qt.rgba(tono.r, tono.g, tono.b, 0.1)
    readonly property color hasta: esCarpeta ? Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, 0.12)
                                             : Qt.rgba(tono.r, tono.g, tono.b, 0.1)
    // A file's box is one flat colour: a plain rounded rectangle, far cheaper
    // to draw on every frame of a scroll than a path.
    Rectangle {
        anchors.fill: parent
        visible: !visual.esCarpeta && miniatura.status !== Image.Ready
        radius: visual.radio
        color: visual.desde
    }
    Shape {
        anchors.fill: parent
        visible: visual.esCarpeta && miniatura.status !== Image.Ready
        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: visual.width; y2: visual.height
                GradientStop { position: 0; color: visual.desde }
                GradientStop { position: 1; color: visual.hasta }
            }
            startX: visual.radio; startY: 0
            PathLine { x: visual.width - visual.radio; y: 0 }
            PathArc { x: visual.width; y: visual.radio; radiusX: visual.radio; radiusY: visual.radio }
            PathLine { x: visual.width; y: visual.height - visual.radio }
            PathArc { x: visual.width - visual.radio; y: visual.height; radiusX: visual.radio; radiusY: visual.radio }
            PathLine { x: visual.radio; y: visual.height }
            PathArc { x: 0; y: visual.height - visual.radio; radiusX: visual.radio; radiusY: visual.radio }
            PathLine { x: 0; y: visual.radio }
            PathArc { x: visual.radio; y: 0; radiusX: visual.radio; radiusY: visual.radio }
        }
    }
    Icono {
        anchors.centerIn: parent
        visible: miniatura.status !== Image.Ready
        nombre: visual.icono
        tamano: visual.tamanoIcono
        color: visual.tono
    }

    // The thumbnail is a plain request for a public address (no service headers).
    Image {
        id: miniatura
        anchors.fill: parent
        source: visual.imagen
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: Math.ceil(visual.width * 2)
        sourceSize.height: Math.ceil(visual.height * 2)
        visible: false
    }
    Loader {
        anchors.fill: parent
        active: miniatura.status === Image.Ready
        sourceComponent: Item {
            Rectangle {
                id: mascara
                anchors.fill: parent
                radius: visual.radio
                visible: false
            }
            Efectos.OpacityMask {
                anchors.fill: parent
                source: miniatura
                maskSource: mascara
            }
        }
    }
}
