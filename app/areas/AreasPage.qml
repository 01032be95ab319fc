import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// The areas destination: the list of the company's areas with their AI-reading
// label; managers also add, switch reading and delete. Tapping a card opens the
// area's files.
Page {
    id: pagina
    objectName: "AreasPage"
    property bool activa: false
    property var volver: null
    property alias estado: estado
    background: null

    AreasPageState {
        id: estado
        activa: pagina.activa
    }

    // The control that had the focus before the list was rebuilt by a reload,
    // so a keyboard user keeps their place: the row and which control.
    property int filaEnfoque: -1
    property string controlEnfoque: ""
    function recordar(fila, control) {
        filaEnfoque = fila
        controlEnfoque = control
    }

    header: BarraPagina {
        titulo: "Áreas"
        ayudaAtras: "Volver a Archivos"
        onAtras: if (typeof pagina.volver === "function") pagina.volver()
        ArchivosBotonIcono {
            objectName: "botonNuevaArea"
            visible: estado.gestionar
            enabled: !estado.ocupado
            icono: "add"
            ayuda: "Nueva área"
            onClicked: estado.crear()
        }
        ArchivosBotonIcono {
            objectName: "botonActualizar"
            icono: "refresh"
            ayuda: "Actualizar"
            onClicked: estado.cargar()
        }
    }

    BusyIndicator {
        objectName: "cargandoAreas"
        anchors.centerIn: parent
        visible: !estado.hayLista && !estado.hayError
        running: visible
        Material.accent: "#3B6CF6"
    }

    ArchivosVacio {
        objectName: "falloAreas"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        visible: !estado.hayLista && estado.hayError
        icono: "cloud_off"
        titulo: estado.error
        accion: "Reintentar"
        onAccionPulsada: estado.cargar()
    }

    ListView {
        id: lista
        objectName: "listaAreas"
        anchors.fill: parent
        visible: estado.hayLista
        model: estado.areas
        spacing: 10
        topMargin: 16
        bottomMargin: 24
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollBar.vertical: ScrollBar { }
        // Pulled down past its top: reload.
        onDragEnded: if (verticalOvershoot < -64) estado.cargar()

        readonly property real ancho: Math.min(width - 32, 720)

        header: ColumnLayout {
            x: (lista.width - width) / 2
            width: lista.ancho
            spacing: 8
            Label {
                objectName: "explicacionAreas"
                text: "El área clasifica sus archivos. La IA solo lee las áreas que active un administrador."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Estilo.textoSuave
                Layout.fillWidth: true
                Layout.bottomMargin: 8
            }
            Label {
                objectName: "errorAreas"
                visible: estado.hayError
                text: estado.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Estilo.error
                Layout.fillWidth: true
                Layout.bottomMargin: 8
            }
        }

        footer: Label {
            objectName: "sinAreas"
            x: (lista.width - width) / 2
            width: lista.ancho
            visible: lista.count === 0
            height: visible ? 120 : 0
            text: "Aún no hay áreas."
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Estilo.textoSuave
        }

        delegate: ItemDelegate {
            id: tarjeta
            // Rows of a view take no focus by default; each is a keyboard stop here.
            focusPolicy: Qt.StrongFocus
            required property var modelData
            required property int index
            objectName: "area_" + index
            x: (lista.width - width) / 2
            width: lista.ancho
            height: 76
            padding: 12
            leftPadding: 16
            rightPadding: 8
            Accessible.name: modelData.nombre + ", " + modelData.detalle
            onClicked: {
                pagina.recordar(index, "tarjeta")
                estado.abrir(index)
            }
            Component.onCompleted: {
                if (index !== pagina.filaEnfoque)
                    return
                if (pagina.controlEnfoque === "interruptor" && interruptor.visible)
                    interruptor.forceActiveFocus()
                else if (pagina.controlEnfoque === "borrar" && borrar.visible)
                    borrar.forceActiveFocus()
                else if (pagina.controlEnfoque === "tarjeta")
                    tarjeta.forceActiveFocus()
            }
            background: Rectangle {
                radius: 16
                color: tarjeta.hovered || tarjeta.visualFocus
                       ? Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, Estilo.oscuro ? 0.10 : 0.05) : Estilo.tarjeta
                border.width: tarjeta.visualFocus ? 2 : 1
                border.color: tarjeta.visualFocus ? "#3B6CF6"
                                                  : Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, Estilo.oscuro ? 0.18 : 0.1)
            }
            contentItem: RowLayout {
                spacing: 14
                Rectangle {
                    width: 44; height: 44; radius: 22
                    color: Qt.rgba(etiqueta.color.r, etiqueta.color.g, etiqueta.color.b, Estilo.oscuro ? 0.2 : 0.12)
                    Icono {
                        id: etiqueta
                        objectName: "iconoArea"
                        anchors.centerIn: parent
                        nombre: "label"
                        color: tarjeta.modelData.leer ? "#16A34A" : "#3B6CF6"
                    }
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Label {
                        objectName: "nombreArea"
                        text: tarjeta.modelData.nombre
                        textFormat: Text.PlainText
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                    }
                    Label {
                        objectName: "detalleArea"
                        text: tarjeta.modelData.detalle
                        textFormat: Text.PlainText
                        color: Estilo.textoSuave
                        font.pixelSize: 13
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                Switch {
                    id: interruptor
                    objectName: "interruptor"
                    visible: estado.gestionar
                    enabled: !estado.ocupado
                    checked: tarjeta.modelData.leer
                    Material.accent: "#16A34A"
                    Accessible.name: "Permitir que la IA lea " + tarjeta.modelData.nombre
                    onClicked: {
                        // It shows the stored flag, never the gesture: the
                        // change happens only once confirmed and reloaded.
                        const valor = !tarjeta.modelData.leer
                        checked = Qt.binding(function () { return tarjeta.modelData.leer })
                        pagina.recordar(tarjeta.index, "interruptor")
                        estado.leer(tarjeta.index, valor)
                    }
                }
                ArchivosBotonIcono {
                    id: borrar
                    objectName: "borrarArea"
                    visible: estado.gestionar
                    enabled: !estado.ocupado
                    icono: "delete_outline"
                    ayuda: "Borrar " + tarjeta.modelData.nombre
                    tinte: Estilo.textoSuave
                    onClicked: {
                        pagina.recordar(tarjeta.index, "borrar")
                        estado.borrar(tarjeta.index)
                    }
                }
                Icono {
                    objectName: "chevronArea"
                    visible: !estado.gestionar
                    nombre: "chevron_right"
                    color: Estilo.textoSuave
                }
            }
        }
    }
    SeguirFoco { flickable: lista }
}
