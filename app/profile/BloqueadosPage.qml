import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// The people the person blocked, pushed over the home shell, each with
// "Desbloquear"; a failed load shows the fixed connection text.
Page {
    id: pagina
    objectName: "BloqueadosPage"
    property alias estado: estado
    background: Rectangle { color: Estilo.fondo }

    BloqueadosPageState { id: estado }

    header: BarraPagina {
        titulo: "Personas bloqueadas"
        onAtras: Navegador.atras()
    }

    BusyIndicator {
        objectName: "cargandoBloqueados"
        anchors.centerIn: parent
        visible: estado.fase === "cargando"
        running: visible
        Material.accent: "#3B6CF6"
    }

    ArchivosVacio {
        objectName: "avisoBloqueados"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        visible: estado.fase === "fallo" || estado.fase === "vacio"
        icono: estado.fase === "fallo" ? "cloud_off" : "person_off"
        titulo: estado.fase === "fallo" ? "Sin conexión con vexo. Revise su internet."
                                        : "No ha bloqueado a nadie. Para bloquear a alguien, abra las opciones de un archivo que le compartió."
    }

    ListView {
        id: lista
        objectName: "listaBloqueados"
        anchors.fill: parent
        visible: estado.fase === "lista"
        model: estado.personas
        topMargin: 16
        bottomMargin: 24
        spacing: 4
        ScrollBar.vertical: ScrollBar { }
        readonly property real ancho: Math.min(width - 32, 640)

        delegate: Pane {
            id: fila
            required property var modelData
            required property int index
            objectName: "bloqueado_" + index
            x: (lista.width - width) / 2
            width: lista.ancho
            padding: 8
            leftPadding: 16
            background: Rectangle {
                radius: 12
                color: Estilo.tarjeta
            }
            RowLayout {
                anchors.fill: parent
                spacing: 16
                Icono {
                    nombre: "person_off"
                    color: Estilo.textoSuave
                }
                Label {
                    objectName: "nombreBloqueado"
                    text: fila.modelData.nombre
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "desbloquear"
                    text: "Desbloquear"
                    flat: true
                    font.capitalization: Font.MixedCase
                    Material.foreground: "#3B6CF6"
                    Accessible.name: "Desbloquear a " + fila.modelData.nombre
                    onClicked: estado.quitar(fila.modelData.id)
                }
            }
        }
    }
    SeguirFoco { flickable: lista }
}
