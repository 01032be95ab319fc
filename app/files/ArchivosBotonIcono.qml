import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vexo

// A flat round icon button with its tooltip.
ToolButton {
    id: boton
    property string icono
    property string ayuda
    property real tamanoIcono: 24
    property color tinte: Estilo.texto
    // What a screen reader says; the tooltip's text unless it needs context.
    property string nombreAccesible: ayuda
    contentItem: Icono {
        nombre: boton.icono
        tamano: boton.tamanoIcono
        color: boton.enabled ? boton.tinte : Estilo.textoSuave
    }
    Accessible.name: nombreAccesible
    ToolTip.visible: hovered && ayuda !== ""
    ToolTip.text: ayuda
}
