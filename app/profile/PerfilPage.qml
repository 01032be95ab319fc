import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// The profile destination: who is signed in, the plan and its usage, two-step
// verification, a scheduled deletion with its cancel button, and the rows that
// rename, open the service's pages, the blocked people, sign out and start the
// account deletion. One centred column at most 640 units wide.
Page {
    id: pagina
    objectName: "PerfilPage"
    property bool activa: false
    property var volver: null
    property alias estado: estado
    background: null

    PerfilPageState {
        id: estado
        activa: pagina.activa
    }

    header: BarraPagina {
        titulo: "Perfil"
        ayudaAtras: "Volver a Archivos"
        onAtras: if (typeof pagina.volver === "function") pagina.volver()
        ArchivosBotonIcono {
            objectName: "botonActualizar"
            icono: "refresh"
            ayuda: "Actualizar"
            onClicked: estado.cargar()
        }
    }

    Flickable {
        id: hoja
        anchors.fill: parent
        contentWidth: width
        contentHeight: columna.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        ColumnLayout {
            id: columna
            x: (hoja.width - width) / 2
            y: 24
            width: Math.min(hoja.width - 32, 640)
            spacing: 4

            // Avatar, name, e-mail
            Rectangle {
                objectName: "avatar"
                width: 80; height: 80; radius: 40
                color: Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, Estilo.oscuro ? 0.22 : 0.12)
                Layout.alignment: Qt.AlignHCenter
                Accessible.ignored: true
                Label {
                    objectName: "inicialPerfil"
                    anchors.centerIn: parent
                    text: estado.inicial
                    textFormat: Text.PlainText
                    font.pixelSize: 34
                    font.bold: true
                    color: Estilo.oscuro ? "#8FB0FF" : "#3B6CF6"
                    Accessible.ignored: true
                }
            }
            Label {
                objectName: "nombrePerfil"
                text: estado.nombre
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.topMargin: 8
            }
            Label {
                objectName: "correoPerfil"
                visible: estado.hayDatos
                text: estado.correo
                textFormat: Text.PlainText
                color: Estilo.textoSuave
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Label {
                objectName: "errorPerfil"
                visible: estado.hayError
                text: estado.error
                textFormat: Text.PlainText
                color: Estilo.error
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.topMargin: 8
            }
            BusyIndicator {
                objectName: "cargandoPerfil"
                visible: !estado.hayDatos && !estado.hayError
                running: visible
                Material.accent: "#3B6CF6"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
            }

            // A scheduled deletion
            Rectangle {
                objectName: "tarjetaEliminacion"
                visible: estado.hayEliminacion
                radius: 16
                color: Estilo.contenedorError
                implicitHeight: contenidoEliminacion.implicitHeight + 32
                Layout.fillWidth: true
                Layout.topMargin: 16
                ColumnLayout {
                    id: contenidoEliminacion
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    Label {
                        objectName: "textoEliminacion"
                        text: estado.eliminacion
                        textFormat: Text.PlainText
                        font.bold: true
                        color: Estilo.oscuro ? "#FFDAD6" : "#410002"
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    BotonPeligro {
                        objectName: "cancelarEliminacion"
                        text: "Cancelar la eliminación"
                        onClicked: estado.cancelarEliminacion()
                    }
                }
            }

            // Rows of a loaded profile
            ColumnLayout {
                visible: estado.hayDatos
                spacing: 0
                Layout.fillWidth: true
                Layout.topMargin: 16
                PerfilFila {
                    objectName: "filaNombre"
                    icono: "badge"
                    titulo: "Nombre"
                    detalle: estado.nombre
                    marca: "edit"
                    Layout.fillWidth: true
                    onClicked: estado.renombrar()
                }
                PerfilFila {
                    objectName: "filaEmpresa"
                    icono: "business"
                    titulo: "Empresa"
                    detalle: estado.empresa
                    accion: false
                    Layout.fillWidth: true
                }
                PerfilFila {
                    objectName: "filaEspacio"
                    icono: "cloud_queue"
                    titulo: estado.tituloEspacio
                    detalle: estado.uso
                    accion: false
                    Layout.fillWidth: true
                    ProgressBar {
                        objectName: "barraUso"
                        visible: estado.hayBarra
                        value: estado.fraccion
                        Accessible.ignored: true
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        implicitHeight: 6
                        background: Rectangle {
                            implicitHeight: 6
                            radius: 3
                            color: Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, Estilo.oscuro ? 0.25 : 0.15)
                        }
                        contentItem: Item {
                            implicitHeight: 6
                            Rectangle {
                                width: parent.width * estado.fraccion
                                height: parent.height
                                radius: 3
                                color: "#3B6CF6"
                            }
                        }
                    }
                }
                PerfilFila {
                    objectName: "filaClave"
                    icono: "lock_outline"
                    titulo: "Contraseña y verificación en dos pasos"
                    detalle: estado.dosPasos
                    marca: "open_in_new"
                    Layout.fillWidth: true
                    onClicked: estado.web("/profile")
                }
            }

            // Always there
            PerfilFila {
                objectName: "filaBloqueados"
                icono: "person_off"
                titulo: "Personas bloqueadas"
                marca: "chevron_right"
                Layout.fillWidth: true
                onClicked: estado.abrirBloqueados()
            }
            PerfilFila {
                objectName: "filaPrivacidad"
                icono: "privacy_tip"
                titulo: "Privacidad"
                marca: "open_in_new"
                Layout.fillWidth: true
                onClicked: estado.web("/privacidad")
            }
            PerfilFila {
                objectName: "filaTerminos"
                icono: "description"
                titulo: "Términos"
                marca: "open_in_new"
                Layout.fillWidth: true
                onClicked: estado.web("/terminos")
            }
            MenuSeparator {
                Layout.fillWidth: true
            }
            PerfilFila {
                objectName: "filaSalir"
                icono: "logout"
                titulo: "Cerrar sesión"
                Layout.fillWidth: true
                onClicked: estado.salir()
            }
            PerfilFila {
                objectName: "filaEliminar"
                visible: estado.puedeEliminar
                icono: "delete_forever"
                titulo: "Eliminar mi cuenta"
                peligro: true
                Layout.fillWidth: true
                onClicked: estado.abrirEliminar()
            }
        }
    }
    SeguirFoco { flickable: hoja }
}
