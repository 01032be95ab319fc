import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// The files screen: the header, the upload progress, then the body (busy,
// failure, empty notices, or the lazily built grid of cards or list of rows),
// with the two floating buttons and the whole page as the drop target.
Page {
    id: pagina
    objectName: "ArchivosPage"
    title: "Archivos" // what a screen reader announces for the page
    property bool activa: false
    property var abrirPerfil: null
    property alias estado: estado
    background: null

    ArchivosPageState {
        id: estado
        activa: pagina.activa
    }

    // A back request inside a folder goes up one level.
    function atras() { return estado.atras() }

    readonly property int columnas: Archivos.columnas(Window.width > 0 ? Window.width : width)
    readonly property real margen: 20

    GridView {
        id: cuerpo
        objectName: "cuerpo"
        anchors.fill: parent
        anchors.topMargin: 12
        anchors.leftMargin: pagina.margen
        // Each cell carries the 14-unit gap at its right; the last one falls past the margin.
        anchors.rightMargin: estado.cuadricula ? pagina.margen - 14 : pagina.margen
        model: estado.modelo
        cellWidth: estado.cuadricula ? Math.floor(width / pagina.columnas) : width
        cellHeight: estado.cuadricula ? Math.round((cellWidth - 14) / 0.86) + 14 : 80
        boundsBehavior: Flickable.DragAndOvershootBounds
        interactive: true
        cacheBuffer: 400
        // Cards and rows that scroll out are kept and given the next items that
        // scroll in: building a card costs far more than rebinding one.
        reuseItems: true
        ScrollBar.vertical: ScrollBar {
            onPressedChanged: if (!pressed) cuerpo.arriba = cuerpo.contentY <= cuerpo.originY + 1
        }

        // The header grows and shrinks as the first load, the company's tabs and
        // the upload box come and go, also while the window is hidden; a view
        // the person has not scrolled stays at its top instead of keeping an old
        // offset that hides the top bar.
        property bool arriba: true
        onMovementEnded: arriba = contentY <= originY + 1
        onOriginYChanged: if (arriba) contentY = originY
        onHeightChanged: if (arriba) contentY = originY

        header: Item {
            width: cuerpo.width - (estado.cuadricula ? 14 : 0)
            height: arriba.implicitHeight + (aviso.visible ? aviso.height : 0) + 16
            ColumnLayout {
                id: arriba
                width: parent.width
                spacing: 14
                ArchivosCabecera {
                    estado: pagina.estado
                    anchoDisponible: arriba.width
                    onPerfil: if (typeof pagina.abrirPerfil === "function") pagina.abrirPerfil()
                    Layout.fillWidth: true
                }
                Loader {
                    active: estado.haySubida
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: ArchivosProgreso {
                        objectName: "progreso"
                        texto: estado.subiendo
                    }
                }
            }
            // Busy, failure and empty states fill the rest of the page.
            Item {
                id: aviso
                visible: estado.cuerpo !== "mostrando"
                anchors.top: arriba.bottom
                width: parent.width
                height: Math.max(260, cuerpo.height - arriba.implicitHeight - 140)
                // Built only for the state on show, so a screen reader never
                // reads an empty-folder notice beside a full listing.
                Loader {
                    anchors.centerIn: parent
                    active: estado.cuerpo === "cargando"
                    sourceComponent: BusyIndicator {
                        objectName: "cargandoCuerpo"
                        running: true
                        Material.accent: "#3B6CF6"
                        Accessible.name: "Cargando"
                    }
                }
                Loader {
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 32, 420)
                    active: estado.cuerpo === "fallo" || estado.cuerpo === "vacio"
                    sourceComponent: ArchivosVacio {
                        objectName: "avisoCuerpo"
                        icono: estado.vacioIcono
                        titulo: estado.vacioTitulo
                        detalle: estado.vacioDetalle
                        accion: estado.cuerpo === "fallo" ? "Reintentar" : ""
                        onAccionPulsada: estado.cargar()
                    }
                }
            }
        }
        // Blank space so the last items scroll clear of the floating buttons.
        footer: Item { width: 1; height: 140 }

        delegate: Item {
            id: celda
            required property int index
            required property string nombre
            required property bool esCarpeta
            required property string detalle
            required property string peso
            required property string imagen
            required property string icono
            required property color tono
            required property bool sincronizado
            width: cuerpo.cellWidth
            height: cuerpo.cellHeight

            Loader {
                anchors.fill: parent
                anchors.rightMargin: estado.cuadricula ? 14 : 0
                anchors.bottomMargin: estado.cuadricula ? 14 : 8
                sourceComponent: estado.cuadricula ? tarjeta : fila
            }
            Component {
                id: tarjeta
                ArchivosTarjeta {
                    objectName: "tarjeta_" + celda.index
                    nombre: celda.nombre
                    peso: celda.peso
                    esCarpeta: celda.esCarpeta
                    imagen: celda.imagen
                    icono: celda.icono
                    tono: celda.tono
                    sincronizado: celda.sincronizado
                    onAbrir: estado.abrir(celda.index)
                    onOpciones: estado.opciones(celda.index)
                }
            }
            Component {
                id: fila
                ArchivosFila {
                    objectName: "fila_" + celda.index
                    nombre: celda.nombre
                    detalle: celda.detalle
                    esCarpeta: celda.esCarpeta
                    imagen: celda.imagen
                    icono: celda.icono
                    tono: celda.tono
                    sincronizado: celda.sincronizado
                    onAbrir: estado.abrir(celda.index)
                    onOpciones: estado.opciones(celda.index)
                }
            }
        }
    }

    // Floating buttons: new folder above the brand "Subir" button.
    ColumnLayout {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        spacing: 12
        RoundButton {
            objectName: "botonNuevaCarpeta"
            enabled: estado.puedeEscribir
            implicitWidth: 48
            implicitHeight: 48
            contentItem: Icono {
                nombre: "create_new_folder"
                tamano: 22
                color: parent.enabled ? "#3B6CF6" : Estilo.textoSuave
            }
            Material.background: Estilo.superficie
            Material.foreground: "#3B6CF6"
            Layout.alignment: Qt.AlignRight
            onClicked: estado.nuevaCarpeta()
            Accessible.name: "Nueva carpeta"
            ToolTip.visible: hovered
            ToolTip.text: "Nueva carpeta"
        }
        BotonMarca {
            objectName: "botonSubir"
            texto: "Subir"
            icono: "file_upload"
            cargando: estado.haySubida
            alPulsar: estado.puedeEscribir ? function () { estado.subir() } : null
            Layout.preferredWidth: 150
            Layout.alignment: Qt.AlignRight
        }
    }

    // The whole page is the drop target; the overlay shows while files hover.
    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: (drag) => {
            drag.accept(Qt.CopyAction)
            estado.arrastreEntra()
        }
        onExited: estado.arrastreSale()
        onDropped: (drop) => {
            drop.accept(Qt.CopyAction)
            estado.soltar(drop.urls)
        }
    }
    Loader {
        anchors.fill: parent
        active: estado.arrastrando
        sourceComponent: ArchivosCapaSoltar {
            objectName: "capaSoltar"
            destino: estado.destino
        }
    }
}
