import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qt.labs.platform as Plataforma
import QtQuick.Layouts
import Vexo

// Shows what the program asks through the dialog seam (InteraccionQml): the
// one-line prompt, the confirmation, the choice as a dialog or a bottom sheet,
// the file and folder pickers, and the snack-bar messages one after another.
// Every answer goes back with InteraccionQml.responder(); closing a dialog any
// other way answers "dismissed".
Item {
    id: dialogos
    objectName: "dialogos"

    Component.onCompleted: InteraccionQml.activar()
    Component.onDestruction: InteraccionQml.retirar()

    // A dialog answers one request at a time, when it has closed: the result
    // chosen before closing, or the dismissed value. A newer request dismisses
    // the older one still on show.
    component Pedido: QtObject {
        property int pedido: 0
        property bool pendiente: false
        property var porDefecto: null
        property var resultado: null
        function tomar(nuevo) {
            terminar()
            pedido = nuevo
            resultado = porDefecto
            pendiente = true
        }
        function terminar() {
            if (!pendiente)
                return
            pendiente = false
            InteraccionQml.responder(pedido, resultado)
        }
    }

    // Dialog buttons keep the case of their text; a filled one shows it in
    // the colour that reads on its fill.
    component BotonDialogo: Button {
        id: botonDialogo
        property color tinta: highlighted ? "white" : "#3B6CF6"
        font.capitalization: Font.MixedCase
        contentItem: Label {
            text: botonDialogo.text
            textFormat: Text.PlainText
            font: botonDialogo.font
            color: botonDialogo.tinta
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    component Titulo: Label {
        textFormat: Text.PlainText
        font.pixelSize: 20
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    Connections {
        target: InteraccionQml
        function onPedirTextoPedido(pedido, titulo, boton, inicial, finSeleccion) {
            texto.pedido.tomar(pedido)
            texto.titulo = titulo
            texto.boton = boton
            texto.etiqueta = ""
            texto.maximo = 32767
            texto.contador = false
            campoTexto.text = inicial
            texto.finSeleccion = finSeleccion
            texto.open()
        }
        function onPedirTextoLimitadoPedido(pedido, titulo, boton, inicial, etiqueta, maximo, contador) {
            texto.pedido.tomar(pedido)
            texto.titulo = titulo
            texto.boton = boton
            texto.etiqueta = etiqueta
            texto.maximo = maximo
            texto.contador = contador
            campoTexto.text = inicial
            texto.finSeleccion = inicial.length
            texto.open()
        }
        function onInformarPedido(pedido, titulo, explicacion, boton) {
            aviso_modal.pedido.tomar(pedido)
            aviso_modal.titulo = titulo
            aviso_modal.explicacion = explicacion
            aviso_modal.boton = boton
            aviso_modal.open()
        }
        function onConfirmarPedido(pedido, titulo, explicacion, boton, peligro) {
            confirmacion.pedido.tomar(pedido)
            confirmacion.titulo = titulo
            confirmacion.explicacion = explicacion
            confirmacion.boton = boton
            confirmacion.botonNo = "Cancelar"
            confirmacion.enlace = ""
            confirmacion.peligro = peligro
            confirmacion.open()
        }
        function onElegirPedido(pedido, titulo, encabezado, opciones, enHoja) {
            const destino = enHoja ? hoja : eleccion
            destino.pedido.tomar(pedido)
            destino.titulo = titulo
            destino.encabezado = encabezado
            destino.opciones = opciones
            destino.open()
        }
        function onElegirArchivosPedido(pedido, titulo) {
            archivos.pedido.tomar(pedido)
            archivos.title = titulo
            archivos.open()
        }
        // The confirmation with a link button before its two buttons.
        function onConfirmarConEnlacePedido(pedido, titulo, explicacion, boton, botonNo, enlace, direccion) {
            confirmacion.pedido.tomar(pedido)
            confirmacion.titulo = titulo
            confirmacion.explicacion = explicacion
            confirmacion.boton = boton
            confirmacion.botonNo = botonNo
            confirmacion.enlace = enlace
            confirmacion.direccion = direccion
            confirmacion.peligro = false
            confirmacion.open()
        }
        function onElegirCarpetaPedido(pedido, titulo, inicio) {
            carpeta.pedido.tomar(pedido)
            carpeta.title = titulo
            if (inicio.toString() !== "")
                carpeta.folder = inicio
            carpeta.open()
            // The dialog on show moves to the folder (setting it before is not
            // enough for the toolkit's own dialog).
            if (inicio.toString() !== "")
                carpeta.currentFolder = inicio
        }
    }

    // ------------------------------------------------------------ one-line prompt
    Dialog {
        id: texto
        objectName: "dialogoTexto"
        Material.theme: Estilo.oscuro ? Material.Dark : Material.Light
        Material.accent: "#3B6CF6"
        Material.primary: "#3B6CF6"
        Material.background: Estilo.superficie
        Material.foreground: Estilo.texto
        property Pedido pedido: Pedido {}
        property string titulo
        property string boton
        property int finSeleccion: 0
        property string etiqueta
        property int maximo: 32767
        property bool contador: false
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, dialogos.width - 48)
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onOpened: {
            campoTexto.forceActiveFocus()
            campoTexto.select(0, finSeleccion)
        }
        onClosed: pedido.terminar()
        function aceptar() {
            pedido.resultado = campoTexto.text.trim()
            close()
        }
        header: Titulo {
            text: texto.titulo
            padding: 24
            bottomPadding: 8
        }
        contentItem: ColumnLayout {
            spacing: 4
            Label {
                visible: texto.etiqueta !== ""
                text: texto.etiqueta
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#3B6CF6"
            }
            TextField {
                id: campoTexto
                objectName: "campoTexto"
                selectByMouse: true
                maximumLength: texto.maximo
                Accessible.name: texto.etiqueta !== "" ? texto.etiqueta : texto.titulo
                Layout.fillWidth: true
                onAccepted: texto.aceptar()
            }
            Label {
                objectName: "contadorTexto"
                visible: texto.contador
                text: campoTexto.length + "/" + texto.maximo
                font.pixelSize: 12
                color: Estilo.textoSuave
                Layout.alignment: Qt.AlignRight
            }
        }
        footer: DialogButtonBox {
            BotonDialogo {
                text: "Cancelar"
                flat: true
                onClicked: texto.close()
            }
            BotonDialogo {
                objectName: "botonTexto"
                text: texto.boton
                highlighted: true
                Material.background: "#3B6CF6"
                onClicked: texto.aceptar()
            }
        }
    }

    // ------------------------------------------------------------ confirmation
    Dialog {
        id: confirmacion
        objectName: "dialogoConfirmar"
        Material.theme: Estilo.oscuro ? Material.Dark : Material.Light
        Material.accent: "#3B6CF6"
        Material.primary: "#3B6CF6"
        Material.background: Estilo.superficie
        Material.foreground: Estilo.texto
        property Pedido pedido: Pedido { porDefecto: false }
        property string titulo
        property string explicacion
        property string boton
        property string botonNo: "Cancelar"
        property string enlace   // a link button that opens `direccion` and leaves the dialog open
        property url direccion
        property bool peligro: false
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(460, dialogos.width - 48)
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        // The keyboard starts on the button that says no: Enter alone never confirms.
        onOpened: botonNoConfirmar.forceActiveFocus()
        onClosed: pedido.terminar()
        header: Titulo {
            text: confirmacion.titulo
            padding: 24
            bottomPadding: 8
        }
        contentItem: Label {
            objectName: "textoConfirmar"
            text: confirmacion.explicacion
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Estilo.textoSuave
        }
        footer: DialogButtonBox {
            BotonDialogo {
                objectName: "botonEnlace"
                visible: confirmacion.enlace !== ""
                text: confirmacion.enlace
                flat: true
                onClicked: Qt.openUrlExternally(confirmacion.direccion)
            }
            BotonDialogo {
                id: botonNoConfirmar
                text: confirmacion.botonNo
                flat: true
                onClicked: confirmacion.close()
            }
            BotonDialogo {
                objectName: "botonConfirmar"
                text: confirmacion.boton
                highlighted: true
                Material.background: confirmacion.peligro ? Estilo.error : "#3B6CF6"
                tinta: confirmacion.peligro && Estilo.oscuro ? "#690005" : "white"
                onClicked: {
                    confirmacion.pedido.resultado = true
                    confirmacion.close()
                }
            }
        }
    }

    // ------------------------------------------------------------ notice with one button
    // Only its button closes it: neither a press outside nor Escape.
    Dialog {
        id: aviso_modal
        objectName: "dialogoInformar"
        Material.theme: Estilo.oscuro ? Material.Dark : Material.Light
        Material.accent: "#3B6CF6"
        Material.primary: "#3B6CF6"
        Material.background: Estilo.superficie
        Material.foreground: Estilo.texto
        property Pedido pedido: Pedido {}
        property string titulo
        property string explicacion
        property string boton
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(460, dialogos.width - 48)
        modal: true
        closePolicy: Popup.NoAutoClose
        onOpened: botonInformar.forceActiveFocus()
        onClosed: pedido.terminar()
        header: Titulo {
            text: aviso_modal.titulo
            padding: 24
            bottomPadding: 8
        }
        contentItem: Label {
            text: aviso_modal.explicacion
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Estilo.textoSuave
        }
        footer: DialogButtonBox {
            BotonDialogo {
                id: botonInformar
                objectName: "botonInformar"
                text: aviso_modal.boton
                highlighted: true
                Material.background: "#3B6CF6"
                onClicked: aviso_modal.close()
            }
        }
    }

    // ------------------------------------------------------------ choice (dialog)
    Dialog {
        id: eleccion
        objectName: "dialogoElegir"
        Material.theme: Estilo.oscuro ? Material.Dark : Material.Light
        Material.accent: "#3B6CF6"
        Material.primary: "#3B6CF6"
        Material.background: Estilo.superficie
        Material.foreground: Estilo.texto
        property Pedido pedido: Pedido {}
        property string titulo
        property string encabezado
        property var opciones: []
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, dialogos.width - 48)
        height: Math.min(implicitHeight, dialogos.height - 48)
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: pedido.terminar()
        header: Titulo {
            text: eleccion.titulo
            padding: 24
            bottomPadding: 8
        }
        contentItem: ColumnLayout {
            spacing: 8
            Label {
                visible: text !== ""
                Accessible.ignored: !visible
                text: eleccion.encabezado
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Estilo.textoSuave
                Layout.fillWidth: true
            }
            ListView {
                clip: true
                model: eleccion.opciones
                implicitHeight: contentHeight
                Layout.fillWidth: true
                Layout.fillHeight: true
                delegate: ItemDelegate {
                    required property var modelData
                    width: ListView.view.width
                    onClicked: {
                        eleccion.pedido.resultado = modelData.clave
                        eleccion.close()
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        Label {
                            text: modelData.texto
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Icono {
                            visible: modelData.marcada
                            nombre: "check"
                            tamano: 20
                            color: "#3B6CF6"
                        }
                    }
                }
            }
        }
    }

    // ------------------------------------------------------------ choice (bottom sheet)
    Drawer {
        id: hoja
        objectName: "hojaElegir"
        Material.theme: Estilo.oscuro ? Material.Dark : Material.Light
        Material.accent: "#3B6CF6"
        Material.primary: "#3B6CF6"
        Material.background: Estilo.superficie
        Material.foreground: Estilo.texto
        property Pedido pedido: Pedido {}
        property string titulo
        property string encabezado
        property var opciones: []
        parent: Overlay.overlay
        edge: Qt.BottomEdge
        dragMargin: 0
        width: dialogos.width
        height: Math.min(columnaHoja.implicitHeight + 24, dialogos.height * 0.8)
        modal: true
        onClosed: pedido.terminar()
        background: Rectangle {
            color: Estilo.superficie
            radius: 20
            Rectangle { // square lower corners
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }
        }
        Flickable {
            anchors.fill: parent
            anchors.topMargin: 12
            contentHeight: columnaHoja.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: columnaHoja
                width: Math.min(parent.width, 640)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 0
                Rectangle { // grab handle
                    width: 32; height: 4; radius: 2
                    color: Estilo.textoSuave
                    opacity: 0.4
                    Layout.alignment: Qt.AlignHCenter
                    Layout.bottomMargin: 8
                }
                Label {
                    objectName: "tituloHoja"
                    text: hoja.titulo
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.topMargin: 4
                    Layout.bottomMargin: hoja.encabezado === "" ? 8 : 2
                }
                Label {
                    visible: hoja.encabezado !== ""
                    Accessible.ignored: !visible
                    text: hoja.encabezado
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Estilo.textoSuave
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.bottomMargin: 8
                }
                Repeater {
                    model: hoja.opciones
                    delegate: ItemDelegate {
                        required property var modelData
                        objectName: "opcion_" + modelData.clave
                        Layout.fillWidth: true
                        onClicked: {
                            // The choice runs once the sheet has closed.
                            hoja.pedido.resultado = modelData.clave
                            hoja.close()
                        }
                        contentItem: RowLayout {
                            spacing: 16
                            Icono {
                                visible: modelData.icono !== ""
                                nombre: modelData.icono
                                tamano: 22
                                color: modelData.peligro ? Estilo.error : Estilo.textoSuave
                            }
                            Label {
                                text: modelData.texto
                                textFormat: Text.PlainText
                                color: modelData.peligro ? Estilo.error : Estilo.texto
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
            }
        }
    }

    // ------------------------------------------------------------ pickers
    // The system's pickers (native where the desktop offers them, otherwise the
    // toolkit's own widgets dialogs).
    Plataforma.FileDialog {
        id: archivos
        objectName: "dialogoArchivos"
        property Pedido pedido: Pedido { porDefecto: [] }
        fileMode: Plataforma.FileDialog.OpenFiles
        nameFilters: ["Todos los archivos (*)"]
        onAccepted: {
            pedido.resultado = files
            pedido.terminar()
        }
        onRejected: pedido.terminar()
    }
    Plataforma.FolderDialog {
        id: carpeta
        objectName: "dialogoCarpeta"
        property Pedido pedido: Pedido {}
        onAccepted: {
            pedido.resultado = folder
            pedido.terminar()
        }
        onRejected: pedido.terminar()
    }

    // ------------------------------------------------------------ snack-bar message
    // A non-modal popup, so it shows above dialogs and sheets too and takes no
    // input from the rest of the window.
    Popup {
        id: aviso
        objectName: "aviso"
        parent: Overlay.overlay
        readonly property bool visto: InteraccionQml.avisoVisible
        visible: visto || salida.running
        modal: false
        focus: false
        closePolicy: Popup.NoAutoClose
        width: Math.min(560, dialogos.width - 32)
        x: (dialogos.width - width) / 2
        y: dialogos.height - height - 16
        padding: 0
        enter: null
        exit: null
        background: Rectangle {
            radius: 12
            color: InteraccionQml.avisoError ? Estilo.error : (Estilo.oscuro ? "#E3E6F0" : "#2B2F3A")
        }
        contentItem: Label {
            id: textoAviso
            objectName: "textoAviso"
            leftPadding: 16
            rightPadding: 16
            topPadding: 14
            bottomPadding: 14
            text: InteraccionQml.avisoTexto
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: InteraccionQml.avisoError ? (Estilo.oscuro ? "#690005" : "white")
                                             : (Estilo.oscuro ? "#1B1F2B" : "#F1F3FA")
        }
        opacity: visto ? 1 : 0
        Behavior on opacity {
            NumberAnimation { id: salida; duration: 180 }
        }
    }
}
