import QtQuick
import Vexo

// Keeps the item holding the keyboard focus in view inside a Flickable (or a
// list), so that moving with Tab never leaves the focus out of sight.
Item {
    id: seguir
    property Flickable flickable
    property real margen: 16
    visible: false

    Connections {
        target: seguir.Window.window
        function onActiveFocusItemChanged() { seguir.mostrar() }
    }

    function mostrar() {
        const f = flickable
        const ventana = seguir.Window.window
        const item = ventana ? ventana.activeFocusItem : null
        if (!f || !item)
            return
        let p = item
        while (p && p !== f.contentItem)
            p = p.parent
        if (!p)
            return
        const y = item.mapToItem(f.contentItem, 0, 0).y
        const arriba = f.originY - f.topMargin
        const abajo = f.originY + f.contentHeight + f.bottomMargin - f.height
        if (y - margen < f.contentY)
            f.contentY = Math.max(arriba, y - margen)
        else if (y + item.height + margen > f.contentY + f.height)
            f.contentY = Math.max(arriba, Math.min(abajo, y + item.height + margen - f.height))
    }
}
