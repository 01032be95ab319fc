import QtQuick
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

    // Built only for the items that have a thumbnail: most have none. It is
    // a plain request for a public address (no service headers).
    Loader {
        id: miniatura
        anchors.fill: parent
        active: visual.imagen !== ""
        sourceComponent: MiniaturaRedondeada {
            fuente: visual.imagen
            radio: visual.radio
        }
    }
}
