import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// The home shell: four destinations, created on first visit and kept alive, a
// rail from 720 units wide and a bottom bar below, and the update band.
Page {
    id: inicio
    objectName: "InicioPage"
    property alias estado: estado
    readonly property bool ancho: width >= 720
    background: null

    InicioPageState { id: estado }

    readonly property var destinos: [
        { etiqueta: "Archivos", icono: "folder_open", iconoActivo: "folder", pagina: "ArchivosPage" },
        { etiqueta: "Asistente", icono: "auto_awesome", iconoActivo: "auto_awesome", pagina: "AsistentePage" },
        { etiqueta: "Áreas", icono: "label_outline", iconoActivo: "label", pagina: "AreasPage" },
        { etiqueta: "Perfil", icono: "person_outline", iconoActivo: "person", pagina: "PerfilPage" }
    ]

    function ir(i) {
        inicio.forceActiveFocus() // takes the focus from whatever field holds it
        estado.ir(i)
    }

    // A back request: the destination first, then the shell's own rule.
    function atras() {
        const actual = ranuras.itemAt(estado.indice)
        if (actual && actual.item && typeof actual.item.atras === "function" && actual.item.atras())
            return true
        return estado.atras()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // Navigation rail
        Rectangle {
            objectName: "riel"
            visible: inicio.ancho
            Layout.fillHeight: true
            Layout.preferredWidth: 88
            color: Estilo.superficie
            Column {
                anchors.top: parent.top
                anchors.topMargin: 16
                width: parent.width
                spacing: 8
                Repeater {
                    model: inicio.destinos
                    delegate: ItemDelegate {
                        required property var modelData
                        required property int index
                        objectName: "riel_" + index
                        width: 88
                        height: 64
                        onClicked: inicio.ir(index)
                        contentItem: Column {
                            spacing: 2
                            Rectangle {
                                width: 56; height: 32; radius: 16
                                anchors.horizontalCenter: parent.horizontalCenter
                                color: estado.indice === index ? Estilo.contenedorPrimario : "transparent"
                                Icono {
                                    anchors.centerIn: parent
                                    nombre: estado.indice === index ? modelData.iconoActivo : modelData.icono
                                    color: estado.indice === index ? "#3B6CF6" : Estilo.textoSuave
                                }
                            }
                            Label {
                                text: modelData.etiqueta
                                font.pixelSize: 12
                                font.weight: estado.indice === index ? Font.DemiBold : Font.Normal
                                anchors.horizontalCenter: parent.horizontalCenter
                            }
                        }
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // Update band
            Rectangle {
                objectName: "bandaActualizacion"
                visible: Actualizador.hayNovedad
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                color: Estilo.contenedorPrimario
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 8
                    spacing: 12
                    Icono { nombre: "system_update"; tamano: 20; color: "#3B6CF6" }
                    Label {
                        objectName: "textoBanda"
                        text: "Hay una versión nueva de Vexo (" + Actualizador.versionNovedad + "). Se instala sola al cerrar la ventana."
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Button {
                        objectName: "botonActualizar"
                        text: "Actualizar ahora"
                        highlighted: true
                        Material.background: "#3B6CF6"
                        onClicked: Actualizador.aplicar()
                    }
                }
            }

            StackLayout {
                id: pilaDestinos
                objectName: "destinos"
                currentIndex: estado.indice
                Layout.fillWidth: true
                Layout.fillHeight: true
                Repeater {
                    id: ranuras
                    model: inicio.destinos
                    delegate: Loader {
                        required property var modelData
                        required property int index
                        objectName: "ranura_" + index
                        active: estado.visitadas.indexOf(index) >= 0
                        source: {
                            const propia = Qt.resolvedUrl(modelData.pagina + ".qml")
                            return Navegador.existePagina(modelData.pagina) ? propia : Qt.resolvedUrl("PaginaVacia.qml")
                        }
                        onLoaded: {
                            const i = index
                            item.activa = Qt.binding(function () { return estado.indice === i })
                            if ("etiqueta" in item) item.etiqueta = modelData.etiqueta
                            if (i === 0) { if ("abrirPerfil" in item) item.abrirPerfil = function () { inicio.ir(3) } }
                            else if ("volver" in item) item.volver = function () { inicio.ir(0) }
                        }
                    }
                }
            }
        }
    }

    footer: TabBar {
        objectName: "barraInferior"
        visible: !inicio.ancho
        height: visible ? implicitHeight : 0
        currentIndex: estado.indice
        Repeater {
            model: inicio.destinos
            delegate: TabButton {
                required property var modelData
                required property int index
                text: modelData.etiqueta
                onClicked: inicio.ir(index)
            }
        }
    }
}
