import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// One message of the conversation: the person's requests at the right in the
// brand blue, answers and errors at the left. The text is plain and selectable;
// an answer may carry download buttons for the files it created, the chips of
// the files it consulted and the report flag.
Item {
    id: burbuja
    required property int index
    required property string tipo
    required property string texto
    required property var botones
    required property var chips
    required property bool reportable
    required property var trozos
    property var estado: null
    readonly property bool propia: tipo === "usuario"
    readonly property bool error: tipo === "error"
    readonly property real anchoMaximo: Math.min(640, width - (propia ? 48 : 24))
    readonly property color tinta: propia ? "white" : (error ? (Estilo.oscuro ? "#FFDAD6" : "#410002") : Estilo.texto)
    readonly property real relleno: 14
    // The width of a short text on one line (a long one takes the whole width).
    TextMetrics {
        id: medida
        font.pixelSize: 15
        text: burbuja.trozos.length === 1 ? burbuja.trozos[0] : ""
    }

    implicitHeight: caja.height + 12

    ListModel { id: piezas }
    ListModel { id: fichas }
    // Fills the pieces of text and the source chips a batch per tick.
    Timer {
        id: dosificador
        interval: 1
        repeat: true
        onTriggered: burbuja.llenar(1, 40)
    }
    function llenar(masPiezas, masFichas) {
        for (let k = piezas.count; k < Math.min(burbuja.trozos.length, piezas.count + masPiezas); ++k)
            piezas.append({ t: burbuja.trozos[k] })
        const hasta = Math.min(burbuja.chips.length, fichas.count + masFichas)
        for (let k = fichas.count; k < hasta; ++k)
            fichas.append({ n: burbuja.chips[k] })
        if (piezas.count >= burbuja.trozos.length && fichas.count >= burbuja.chips.length)
            dosificador.stop()
    }
    Component.onCompleted: {
        llenar(1, 40)
        if (piezas.count < burbuja.trozos.length || fichas.count < burbuja.chips.length)
            dosificador.start()
    }

    Rectangle {
        id: caja
        y: 6
        x: burbuja.propia ? burbuja.width - width : 0
        width: Math.min(burbuja.anchoMaximo, contenido.anchoNatural + 2 * burbuja.relleno)
        height: contenido.implicitHeight + 2 * burbuja.relleno - 4
        radius: 18
        color: burbuja.propia ? "#3B6CF6" : (burbuja.error ? Estilo.contenedorError : (Estilo.oscuro ? "#1F2740" : "#E9EDF6"))

        ColumnLayout {
            id: contenido
            // A text of several pieces is long: it takes the whole width.
            readonly property real anchoTexto: burbuja.trozos.length > 1 ? burbuja.anchoMaximo
                                                                          : Math.ceil(medida.advanceWidth) + 2
            readonly property real anchoNatural: Math.max(anchoTexto,
                                                          botonesCreados.implicitWidth,
                                                          fuentes.visible ? 260 : 0,
                                                          bandera.visible ? anchoTexto + 40 : 0)
            x: burbuja.relleno
            y: burbuja.relleno - 2
            width: caja.width - 2 * burbuja.relleno
            spacing: 8

            // The text in pieces, the first at once and the others a few per
            // frame, so a very long answer never stops the window.
            // A plain column: a layout would measure every piece again each
            // time one is added.
            Column {
                id: texto
                Layout.fillWidth: true
                Repeater {
                    model: piezas
                    delegate: TextEdit {
                        id: pieza
                        required property string t
                        objectName: "textoBurbuja"
                        text: t
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        selectByKeyboard: true
                        activeFocusOnPress: true
                        wrapMode: TextEdit.Wrap
                        color: burbuja.tinta
                        selectionColor: burbuja.propia ? "#1A1AE6" : "#5AA9FF"
                        selectedTextColor: "white"
                        font.pixelSize: 15
                        width: texto.width
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Interlineado { id: interlineado; documento: pieza.textDocument; factor: 1.4 }
                        onTextChanged: interlineado.aplicar()
                    }
                }
            }

            ColumnLayout {
                id: botonesCreados
                visible: burbuja.botones.length > 0
                spacing: 6
                Layout.fillWidth: true
                Repeater {
                    model: burbuja.botones
                    delegate: Button {
                        required property string modelData
                        required property int index
                        objectName: "descargar_" + index
                        text: modelData
                        icon.source: ""
                        flat: false
                        highlighted: false
                        Material.background: Estilo.contenedorPrimario
                        Material.foreground: Estilo.oscuro ? "white" : "#1A1A6E"
                        font.capitalization: Font.MixedCase
                        Accessible.name: modelData
                        Layout.maximumWidth: contenido.width
                        contentItem: Row {
                            spacing: 8
                            Icono { nombre: "description"; tamano: 18; color: "#3B6CF6"; anchors.verticalCenter: parent.verticalCenter }
                            Label {
                                text: modelData
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                width: Math.min(implicitWidth, contenido.width - 70)
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        onClicked: burbuja.estado.abrirCreado(burbuja.index, index)
                    }
                }
            }

            Label {
                visible: burbuja.chips.length > 0
                text: "Archivos consultados"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: burbuja.error ? burbuja.tinta : Estilo.textoSuave
                Layout.topMargin: 2
            }
            Flow {
                id: fuentes
                visible: burbuja.chips.length > 0
                spacing: 6
                Layout.fillWidth: true
                Repeater {
                    model: fichas
                    delegate: AsistenteChip {
                        required property string n
                        required property int index
                        objectName: "fuente_" + index
                        text: n
                        icono: "description"
                        anchoMaximo: Math.min(260, contenido.width)
                        onClicked: burbuja.estado.abrirFuente(burbuja.index, index)
                    }
                }
            }

            ArchivosBotonIcono {
                id: bandera
                objectName: "reportar"
                visible: burbuja.reportable
                icono: "outlined_flag"
                ayuda: "Reportar respuesta"
                tamanoIcono: 18
                tinte: Estilo.textoSuave
                implicitWidth: 36
                implicitHeight: 36
                Layout.alignment: Qt.AlignRight
                onClicked: burbuja.estado.reportar(burbuja.index)
            }
        }
    }
}
