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
    contentItem: Icono {
        nombre: boton.icono
        tamano: boton.tamanoIcono
        color: boton.enabled ? boton.tinte : Estilo.textoSuave
    }
    Accessible.name: ayuda
    ToolTip.visible: hovered && ayuda !== ""
    ToolTip.text: ayuda
}
