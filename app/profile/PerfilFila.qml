import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// A row of the profile: an icon, a title with an optional second line, and an
// optional mark at the end (edit, open externally, chevron). Rows with an
// action are buttons; rows without one only show.
ItemDelegate {
    id: fila
    property string icono
    property string titulo
    property string detalle
    property string marca
    property bool peligro: false
    property bool accion: true
    default property alias extra: columna.data

    focusPolicy: accion ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: accion
    padding: 12
    leftPadding: 16
    rightPadding: 16
    Accessible.name: detalle !== "" ? titulo + ", " + detalle : titulo
    Accessible.role: accion ? Accessible.Button : Accessible.StaticText
    down: accion && pressed
    background: Rectangle {
        radius: 12
        color: fila.accion && (fila.hovered || fila.visualFocus)
               ? Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, Estilo.oscuro ? 0.12 : 0.06) : "transparent"
        border.width: fila.visualFocus ? 2 : 0
        border.color: "#3B6CF6"
    }
    contentItem: RowLayout {
        spacing: 16
        Icono {
            nombre: fila.icono
            color: fila.peligro ? Estilo.error : Estilo.textoSuave
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 2
        }
        ColumnLayout {
            id: columna
            spacing: 2
            Layout.fillWidth: true
            Label {
                objectName: "tituloFila"
                text: fila.titulo
                textFormat: Text.PlainText
                color: fila.peligro ? Estilo.error : Estilo.texto
                font.pixelSize: 15
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Label {
                objectName: "detalleFila"
                visible: fila.detalle !== ""
                text: fila.detalle
                textFormat: Text.PlainText
                color: Estilo.textoSuave
                font.pixelSize: 13
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Icono {
            visible: fila.marca !== ""
            nombre: fila.marca
            tamano: 20
            color: Estilo.textoSuave
        }
    }
}
