import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// One area's files, pushed over the home shell: busy, a failure with
// "Reintentar", the two-line hint, or one row per file with its type icon,
// where it lies and its size; tap views or downloads, the button downloads.
Page {
    id: pagina
    objectName: "AreaPage"
    property string areaId
    property string areaNombre
    property alias estado: estado
    background: Rectangle { color: Estilo.fondo }

    AreaPageState {
        id: estado
        areaId: pagina.areaId
        nombre: pagina.areaNombre
    }

    header: BarraPagina {
        titulo: estado.nombre
        onAtras: Navegador.atras()
    }

    BusyIndicator {
        objectName: "cargandoArea"
        anchors.centerIn: parent
        visible: estado.fase === "cargando"
        running: visible
        Material.accent: "#3B6CF6"
    }

    ArchivosVacio {
        objectName: "avisoArea"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        visible: estado.fase === "fallo" || estado.fase === "vacio"
        icono: estado.fase === "fallo" ? "cloud_off" : "label_outline"
        // The hint's two lines: the first as the title, the second under it.
        titulo: estado.fase === "fallo" ? estado.mensaje : "Aún no hay archivos en esta área."
        detalle: estado.fase === "fallo" ? "" : "En Archivos, abra las opciones de un archivo y elija «Área»."
        accion: estado.fase === "fallo" ? "Reintentar" : ""
        onAccionPulsada: estado.traer()
    }

    ListView {
        id: lista
        objectName: "listaArea"
        anchors.fill: parent
        visible: estado.fase === "lista"
        model: estado.filas
        spacing: 8
        topMargin: 16
        bottomMargin: 24
        ScrollBar.vertical: ScrollBar { }
        readonly property real ancho: Math.min(width - 32, 720)

        delegate: ItemDelegate {
            id: fila
            // Rows of a view take no focus by default; each is a keyboard stop here.
            focusPolicy: Qt.StrongFocus
            required property var modelData
            required property int index
            objectName: "archivo_" + index
            x: (lista.width - width) / 2
            width: lista.ancho
            height: 72
            padding: 12
            rightPadding: 4
            Accessible.name: modelData.nombre + ", " + modelData.detalle
            onClicked: estado.abrir(index)
            background: Rectangle {
                radius: 16
                color: fila.hovered || fila.visualFocus
                       ? Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, Estilo.oscuro ? 0.10 : 0.05) : Estilo.tarjeta
                border.width: fila.visualFocus ? 2 : 1
                border.color: fila.visualFocus ? "#3B6CF6"
                                               : Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, Estilo.oscuro ? 0.18 : 0.1)
            }
            contentItem: RowLayout {
                spacing: 14
                Rectangle {
                    width: 44; height: 44; radius: 12
                    color: Qt.rgba(tipo.color.r, tipo.color.g, tipo.color.b, Estilo.oscuro ? 0.2 : 0.12)
                    Icono {
                        id: tipo
                        objectName: "iconoArchivo"
                        anchors.centerIn: parent
                        nombre: fila.modelData.icono
                        color: fila.modelData.color
                    }
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Label {
                        objectName: "nombreArchivo"
                        text: fila.modelData.nombre
                        textFormat: Text.PlainText
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                    }
                    Label {
                        objectName: "detalleArchivo"
                        text: fila.modelData.detalle
                        textFormat: Text.PlainText
                        color: Estilo.textoSuave
                        font.pixelSize: 13
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                ArchivosBotonIcono {
                    objectName: "descargarArchivo"
                    icono: "download"
                    ayuda: "Descargar"
                    tinte: Estilo.textoSuave
                    onClicked: estado.descargar(fila.index)
                }
            }
        }
    }
    SeguirFoco { flickable: lista }
}
