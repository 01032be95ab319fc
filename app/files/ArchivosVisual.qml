import QtQuick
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
    // The thumbnail has loaded and covers the box.
    readonly property bool conMiniatura: miniatura.item !== null && miniatura.item.lista

    // The box and the icon on it, one picture shared by every visual alike.
    CajaTipo {
        anchors.fill: parent
        visible: !visual.conMiniatura
        esCarpeta: visual.esCarpeta
        tono: visual.tono
        radio: visual.radio
        icono: visual.icono
        tamanoIcono: visual.tamanoIcono
        familia: Estilo.iconos
    }

    // Built only for the items that have a thumbnail: most have none.
    Loader {
        id: miniatura
        anchors.fill: parent
        active: visual.imagen !== ""
        sourceComponent: Item {
            readonly property bool lista: imagen.status === Image.Ready
            // The thumbnail is a plain request for a public address (no service headers).
            Image {
                id: imagen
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
                active: imagen.status === Image.Ready
                sourceComponent: Item {
                    Rectangle {
                        id: mascara
                        anchors.fill: parent
                        radius: visual.radio
                        visible: false
                    }
                    Efectos.OpacityMask {
                        anchors.fill: parent
                        source: imagen
                        maskSource: mascara
                    }
                }
            }
        }
    }
}
