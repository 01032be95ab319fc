import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// The files screen's header: logo or back button, the sync chip, the view
// switch, reload and the profile avatar; the title; breadcrumbs or the scope
// line; the scope tabs while the company is known; the search field.
ColumnLayout {
    id: cabecera
    property ArchivosPageState estado
    // The width the page gives the header. The chip's share is reckoned from it,
    // not from the row's own width, which would keep a wide row wide after the
    // window narrows (the row is never made smaller than what it asks for).
    property real anchoDisponible: width
    signal perfil()
    spacing: 12

    RowLayout {
        id: fila
        spacing: 4
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        LogoVexo {
            id: logo
            visible: !cabecera.estado.enCarpeta
            alto: 34
        }
        ArchivosBotonIcono {
            id: atras
            objectName: "botonAtras"
            visible: cabecera.estado.enCarpeta
            Accessible.ignored: !visible
            icono: "arrow_back"
            ayuda: "Atrás"
            onClicked: cabecera.estado.irA(cabecera.estado.migas.length - 1)
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 0; Layout.preferredWidth: 0 }

        // The sync chip; closing its panel reloads the folder on screen.
        ChipSync {
            alCerrarPanel: function () { cabecera.estado.cargar() }
            Layout.alignment: Qt.AlignVCenter
            // What the row leaves it: the whole chip, or a cut label while
            // one still reads, or the icon alone.
            readonly property real queda: cabecera.anchoDisponible - (logo.visible ? logo.implicitWidth : atras.implicitWidth)
                                          - vista.implicitWidth - actualizar.implicitWidth - avatar.implicitWidth
                                          - 5 * fila.spacing - 4
            Layout.preferredWidth: queda >= implicitWidth ? implicitWidth : (queda >= anchoMinimo + 72 ? queda : anchoMinimo)
            Layout.rightMargin: 4
        }

        ArchivosBotonIcono {
            id: vista
            objectName: "botonVista"
            icono: cabecera.estado.cuadricula ? "view_list" : "grid_view"
            ayuda: cabecera.estado.cuadricula ? "Ver como lista" : "Ver como cuadrícula"
            onClicked: cabecera.estado.alternarVista()
        }
        ArchivosBotonIcono {
            id: actualizar
            objectName: "botonActualizar"
            icono: "refresh"
            ayuda: "Actualizar"
            onClicked: cabecera.estado.cargar()
        }
        RoundButton {
            id: avatar
            objectName: "avatar"
            implicitWidth: 44
            implicitHeight: 44
            padding: 0
            background: Rectangle {
                radius: width / 2
                color: parent.down ? "#2F5BD8" : "#3B6CF6"
                implicitWidth: 44
                implicitHeight: 44
            }
            onClicked: cabecera.perfil()
            Accessible.name: "Perfil"
            ToolTip.visible: hovered
            ToolTip.text: "Perfil"
            contentItem: Label {
                objectName: "letraAvatar"
                text: cabecera.estado.inicial
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 18
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    Label {
        objectName: "titulo"
        text: cabecera.estado.titulo
        textFormat: Text.PlainText
        font.pixelSize: 28
        font.bold: true
        elide: Text.ElideRight
        maximumLineCount: 1
        Layout.fillWidth: true
    }

    Loader {
        active: cabecera.estado.enCarpeta
        visible: active
        Layout.fillWidth: true
        Layout.topMargin: -6
        sourceComponent: ArchivosMigas {
            objectName: "migas"
            nombres: cabecera.estado.migas
            onIr: (n) => cabecera.estado.irA(n)
        }
    }
    Label {
        objectName: "lineaRaiz"
        visible: !cabecera.estado.enCarpeta
        Accessible.ignored: !visible
        text: cabecera.estado.lineaRaiz
        textFormat: Text.PlainText
        color: Estilo.textoSuave
        elide: Text.ElideRight
        Layout.fillWidth: true
        Layout.topMargin: -6
    }

    ArchivosPestanas {
        objectName: "pestanas"
        visible: cabecera.estado.hayEmpresa
        opciones: cabecera.estado.pestanas
        actual: cabecera.estado.ambito
        onElegir: (valor) => cabecera.estado.cambiarAmbito(valor)
        Layout.fillWidth: true
        Layout.maximumWidth: 620
    }

    TextField {
        id: busqueda
        objectName: "busqueda"
        placeholderText: "Buscar en esta carpeta"
        Accessible.name: placeholderText
        text: cabecera.estado.busqueda
        onTextEdited: cabecera.estado.buscar(text)
        selectByMouse: true
        leftPadding: 46
        implicitHeight: 50
        Layout.fillWidth: true
        background: Rectangle {
            radius: 14
            color: Estilo.campo
            border.width: busqueda.activeFocus ? 2 : 1
            border.color: busqueda.activeFocus ? "#3B6CF6" : Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, 0.2)
        }
        Icono {
            nombre: "search"
            tamano: 22
            color: Estilo.textoSuave
            x: 14
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
