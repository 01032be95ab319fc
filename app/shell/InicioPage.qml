import QtQml.Models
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
    title: "Vexo"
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

    // The slot of a destination (a Loader; its item is the screen once visited).
    function ranura(i) { return ranuras.objectAt(i) }

    // A back request: the destination first, then the shell's own rule.
    function atras() {
        const actual = ranuras.objectAt(estado.indice)
        if (actual && actual.item && typeof actual.item.atras === "function" && actual.item.atras())
            return true
        return estado.atras()
    }

    // Covered by a screen pushed above it (the viewer), the shell is taken out
    // of the window so that nothing beneath is read out.
    readonly property bool tapada: StackView.status === StackView.Inactive

    RowLayout {
        parent: inicio.tapada ? null : inicio.contentItem
        width: inicio.contentItem.width
        height: inicio.contentItem.height
        spacing: 0

        // Navigation rail
        Rectangle {
            objectName: "riel"
            visible: inicio.ancho
            Layout.fillHeight: true
            Layout.preferredWidth: 88
            color: Estilo.superficie
            // Only the navigation on show exists: rail or bottom bar.
            Loader {
                anchors.top: parent.top
                anchors.topMargin: 16
                width: parent.width
                active: inicio.ancho
                sourceComponent: Column {
                    spacing: 8
                    Repeater {
                        model: inicio.destinos
                        delegate: ItemDelegate {
                            required property var modelData
                            required property int index
                            objectName: "riel_" + index
                            text: modelData.etiqueta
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
                // Built only while there is an update, so a screen reader
                // never reads a band that is not there.
                Loader {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 8
                    active: parent.visible
                    sourceComponent: RowLayout {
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
            }

            // The destinations: only the one on show is in the window. The others
            // keep their screens (and all their state) outside it, so a screen
            // reader never reads a destination that is not on screen.
            Item {
                id: pilaDestinos
                objectName: "destinos"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Instantiator {
                    id: ranuras
                    model: inicio.destinos
                    delegate: Loader {
                        id: ranura
                        required property var modelData
                        required property int index
                        objectName: "ranura_" + index
                        readonly property bool actual: estado.indice === index
                        width: pilaDestinos.width
                        height: pilaDestinos.height
                        parent: actual ? pilaDestinos : null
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

    footer: Loader {
        active: !inicio.ancho && !inicio.tapada
        visible: active
        sourceComponent: TabBar {
            objectName: "barraInferior"
            currentIndex: estado.indice
            Repeater {
                model: inicio.destinos
                delegate: TabButton {
                    id: pestana
                    required property var modelData
                    required property int index
                    objectName: "barra_" + index
                    readonly property bool actual: estado.indice === index
                    text: modelData.etiqueta
                    implicitHeight: 64
                    onClicked: inicio.ir(index)
                    // The icon above its label, as on the rail.
                    contentItem: Column {
                        spacing: 2
                        Rectangle {
                            width: 56; height: 30; radius: 15
                            anchors.horizontalCenter: parent.horizontalCenter
                            color: pestana.actual ? Estilo.contenedorPrimario : "transparent"
                            Icono {
                                objectName: "iconoBarra"
                                anchors.centerIn: parent
                                nombre: pestana.actual ? pestana.modelData.iconoActivo : pestana.modelData.icono
                                color: pestana.actual ? "#3B6CF6" : Estilo.textoSuave
                            }
                        }
                        Label {
                            text: pestana.text
                            font.pixelSize: 12
                            font.capitalization: Font.MixedCase
                            font.weight: pestana.actual ? Font.DemiBold : Font.Normal
                            color: pestana.actual ? Estilo.texto : Estilo.textoSuave
                            elide: Text.ElideRight
                            width: Math.min(implicitWidth, pestana.availableWidth)
                            anchors.horizontalCenter: parent.horizontalCenter
                        }
                    }
                }
            }
        }
    }
}
