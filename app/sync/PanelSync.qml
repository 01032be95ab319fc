import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// The sync panel, a sheet rising from the bottom: switch the sync on or off,
// change or open its folder, and sync at once.
Drawer {
    id: hoja
    objectName: "PanelSync"
    edge: Qt.BottomEdge
    modal: true
    dragMargin: 0
    width: parent ? parent.width : 480
    height: Math.min(contenido.implicitHeight + 48, parent ? parent.height * 0.9 : 600)
    readonly property alias estado: estado

    PanelSyncState { id: estado }

    background: Rectangle {
        color: Estilo.superficie
        radius: 16
        Rectangle { // square off the bottom corners
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 16
            color: parent.color
        }
    }

    component BotonIcono: Button {
        id: boton
        property string icono
        property bool contorno: false
        flat: true
        contentItem: Row {
            spacing: 8
            Icono {
                anchors.verticalCenter: parent.verticalCenter
                nombre: boton.icono
                tamano: 18
                color: Estilo.azul
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: boton.text
                color: Estilo.azul
                font.weight: Font.Medium
            }
        }
        background: Rectangle {
            implicitHeight: 40
            radius: 20
            color: boton.down ? Qt.rgba(0.23, 0.42, 0.96, 0.12) : "transparent"
            border.width: boton.contorno ? 1 : 0
            border.color: Qt.rgba(0.23, 0.42, 0.96, 0.5)
        }
    }

    ColumnLayout {
        id: contenido
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        Label {
            objectName: "tituloPanel"
            text: "Carpeta Vexo"
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Estilo.texto
        }
        Label {
            Layout.fillWidth: true
            text: "Todo lo que guarde en esta carpeta se sube solo a «Mis archivos», con sus subcarpetas, y en el Finder lleva un chulito verde cuando ya está en la nube. Si borra algo de la carpeta, no se borra de la nube."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Estilo.textoSuave
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    text: "Sincronizar automáticamente"
                    color: Estilo.texto
                    font.weight: Font.Medium
                }
                Label {
                    objectName: "rutaPanel"
                    Layout.fillWidth: true
                    text: estado.ruta
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: Estilo.textoSuave
                }
            }
            Switch {
                id: interruptor
                objectName: "interruptorSync"
                Accessible.name: "Sincronizar automáticamente"
                Accessible.description: estado.ruta
                checked: estado.activo
                enabled: !estado.ocupado
                onToggled: estado.cambiarSincronizacion(checked)
                Connections {
                    target: estado
                    function onCambio() { interruptor.checked = estado.activo }
                }
            }
        }

        BotonIcono {
            objectName: "botonCambiarUbicacion"
            text: "Cambiar ubicación"
            icono: "drive_file_move"
            onClicked: estado.cambiarUbicacion()
        }

        RowLayout {
            objectName: "lineaSituacion"
            visible: estado.activo
            spacing: 8
            Icono {
                nombre: "sync"
                tamano: 18
                color: Estilo.textoSuave
            }
            Label {
                objectName: "situacionPanel"
                Accessible.ignored: !visible
                Layout.fillWidth: true
                text: estado.situacion
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Estilo.textoSuave
            }
        }

        RowLayout {
            objectName: "lineaAviso"
            visible: estado.activo && estado.aviso !== ""
            Layout.fillWidth: true
            spacing: 8
            Icono {
                Layout.alignment: Qt.AlignTop
                nombre: "warning"
                tamano: 18
                color: Estilo.error
            }
            Label {
                objectName: "avisoPanel"
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                Accessible.ignored: !parent.visible
                Layout.fillWidth: true
                text: estado.aviso
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Estilo.error
            }
        }

        RowLayout {
            objectName: "accionesPanel"
            visible: estado.activo
            spacing: 8
            BotonIcono {
                objectName: "botonAbrirCarpeta"
                Accessible.ignored: !visible
                text: "Abrir carpeta"
                icono: "folder_open"
                contorno: true
                onClicked: estado.abrirCarpeta()
            }
            BotonIcono {
                objectName: "botonSincronizarAhora"
                Accessible.ignored: !visible
                text: "Sincronizar ahora"
                icono: "sync"
                contorno: true
                onClicked: estado.sincronizarAhora()
            }
        }
    }
}
