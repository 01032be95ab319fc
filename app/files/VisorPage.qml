import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// The in-app viewer: a top bar with the file's name, back and "Descargar";
// below, busy, a failure with "Reintentar", the text (selectable, monospaced,
// line height 1.5) or the image in a pan-and-zoom view.
Page {
    id: visor
    objectName: "VisorPage"
    title: estado ? estado.titulo : ""
    property VisorPageState estado
    background: Rectangle { color: Estilo.fondo }

    Component.onCompleted: {
        estado.adoptar(visor)
        estado.traer()
    }

    header: ToolBar {
        Material.background: Estilo.superficie
        Material.foreground: Estilo.texto
        Material.elevation: 1
        RowLayout {
            anchors.fill: parent
            spacing: 4
            ArchivosBotonIcono {
                objectName: "botonVolver"
                icono: "arrow_back"
                ayuda: "Atrás"
                onClicked: Navegador.atras()
            }
            Label {
                objectName: "tituloVisor"
                text: visor.estado ? visor.estado.titulo : ""
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            ArchivosBotonIcono {
                objectName: "botonDescargar"
                icono: "download"
                ayuda: "Descargar"
                onClicked: visor.estado.descargar()
            }
        }
    }

    readonly property string fase: estado ? estado.fase : "cargando"

    BusyIndicator {
        objectName: "cargandoVisor"
        anchors.centerIn: parent
        visible: visor.fase === "cargando"
        running: visible
        Accessible.ignored: !visible
        Accessible.name: "Cargando"
        Material.accent: "#3B6CF6"
    }

    // Failure (with retry) and an image that cannot be drawn (without).
    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 48
        visible: visor.fase === "fallo" || visor.fase === "ilegible"
        spacing: 12
        Label {
            objectName: "mensajeVisor"
            Accessible.ignored: !visible
            text: visor.estado ? visor.estado.mensaje : ""
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Button {
            objectName: "reintentar"
            visible: visor.fase === "fallo"
            Accessible.ignored: !visible
            text: "Reintentar"
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: "#3B6CF6"
            Layout.alignment: Qt.AlignHCenter
            onClicked: visor.estado.traer()
        }
    }

    Loader {
        anchors.fill: parent
        active: visor.fase === "texto"
        sourceComponent: Flickable {
            id: hoja
            contentWidth: width
            contentHeight: textoVisor.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { }
            TextEdit {
                id: textoVisor
                objectName: "textoVisor"
                width: hoja.width
                padding: 20
                readOnly: true
                selectByMouse: true
                persistentSelection: true
                textFormat: TextEdit.PlainText
                Accessible.name: visor.estado.titulo
                wrapMode: TextEdit.Wrap
                font.family: visor.estado.fuente
                font.pixelSize: 14
                color: Estilo.texto
                selectionColor: Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, 0.35)
                selectedTextColor: Estilo.texto
                text: visor.estado.texto
                Component.onCompleted: visor.estado.interlineado(textDocument)
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: visor.fase === "imagen"
        sourceComponent: Flickable {
            id: lienzo
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Fitted into the view at zoom 1 (never enlarged beyond the image's size).
            readonly property real ajuste: imagen.implicitWidth > 0
                ? Math.min(1, width / imagen.implicitWidth, height / imagen.implicitHeight) : 1
            property real zoom: 1
            contentWidth: Math.max(width, imagen.width)
            contentHeight: Math.max(height, imagen.height)
            ScrollBar.vertical: ScrollBar { }
            ScrollBar.horizontal: ScrollBar { }

            // Zooms keeping the point under the pointer in place.
            function acercar(nuevo, punto) {
                nuevo = Math.max(0.5, Math.min(5, nuevo))
                const rx = (contentX + punto.x) / contentWidth
                const ry = (contentY + punto.y) / contentHeight
                zoom = nuevo
                contentX = Math.max(0, Math.min(contentWidth - width, rx * contentWidth - punto.x))
                contentY = Math.max(0, Math.min(contentHeight - height, ry * contentHeight - punto.y))
            }

            ImagenMemoria {
                id: imagen
                objectName: "imagenVisor"
                imagen: visor.estado.imagen
                width: implicitWidth * lienzo.ajuste * lienzo.zoom
                height: implicitHeight * lienzo.ajuste * lienzo.zoom
                x: (lienzo.contentWidth - width) / 2
                y: (lienzo.contentHeight - height) / 2
                Accessible.role: Accessible.Graphic
                Accessible.name: visor.estado.titulo
            }
            PinchArea {
                anchors.fill: parent
                property real inicio: 1
                onPinchStarted: inicio = lienzo.zoom
                onPinchUpdated: (pinch) => lienzo.acercar(inicio * pinch.scale,
                                                          Qt.point(pinch.center.x - lienzo.contentX, pinch.center.y - lienzo.contentY))
            }
            WheelHandler {
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: (evento) => lienzo.acercar(lienzo.zoom * Math.pow(1.0015, evento.angleDelta.y),
                                                    Qt.point(point.position.x - lienzo.contentX, point.position.y - lienzo.contentY))
            }
        }
    }
}
