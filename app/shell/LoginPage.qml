import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// The sign-in screen: browser sign-in first, password as the alternative.
Page {
    id: pagina
    objectName: "LoginPage"
    title: "Iniciar sesión"
    property alias estado: estado
    background: null

    LoginPageState { id: estado }

    FondoMarca {
        anchors.fill: parent

        Flickable {
            id: desplazable
            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, tarjeta.height + 48)
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Item {
                width: desplazable.width
                height: desplazable.contentHeight

                Item {
                    id: tarjeta
                    objectName: "tarjeta"
                    width: Math.min(420, parent.width - 32)
                    height: columna.implicitHeight + 56
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: (parent.height - height) / 2 + (1 - entrada.progreso) * 24
                    opacity: entrada.progreso

                    QtObject {
                        id: entrada
                        objectName: "entrada"
                        property real progreso: Estilo.movimientoReducido ? 1 : 0
                    }
                    NumberAnimation {
                        target: entrada
                        property: "progreso"
                        from: 0; to: 1
                        duration: 600
                        easing.type: Easing.OutCubic
                        running: !Estilo.movimientoReducido
                    }

                    Sombra {
                        anchors.fill: caja
                        radio: caja.radius
                        desplazamiento: 20
                        desenfoque: 40
                        color: Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, 0.15)
                    }
                    Rectangle {
                        id: caja
                        anchors.fill: parent
                        radius: 28
                        color: Estilo.oscuro ? Qt.rgba(0x14 / 255, 0x1A / 255, 0x2E / 255, 0.92) : Qt.rgba(1, 1, 1, 0.92)
                        border.color: Qt.rgba(0x5A / 255, 0xA9 / 255, 1, 0.25)
                        border.width: 1
                    }

                    ColumnLayout {
                        id: columna
                        anchors.fill: parent
                        anchors.margins: 28
                        spacing: 14

                        LogoVexo {
                            alto: 56
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Label {
                            text: "Sus archivos, sin límites."
                            color: Estilo.textoSuave
                            font.pixelSize: 15
                            Layout.alignment: Qt.AlignHCenter
                        }
                        BotonMarca {
                            objectName: "botonNavegador"
                            texto: "Entrar con el navegador"
                            icono: "public"
                            cargando: estado.cargando
                            alPulsar: function () { estado.entrarConNavegador() }
                            Layout.fillWidth: true
                            Layout.topMargin: 8
                        }
                        Label {
                            text: "Pelmo, Google, código por correo o contraseña"
                            font.pixelSize: 12
                            color: Estilo.textoSuave
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            Rectangle { height: 1; color: Qt.rgba(0.5, 0.5, 0.6, 0.35); Layout.fillWidth: true }
                            Label { text: "o con su clave"; color: Estilo.textoSuave; font.pixelSize: 13 }
                            Rectangle { height: 1; color: Qt.rgba(0.5, 0.5, 0.6, 0.35); Layout.fillWidth: true }
                        }
                        CampoTexto {
                            id: campoUsuario
                            objectName: "campoUsuario"
                            etiqueta: "Correo o documento"
                            iconoInicio: "person_outline"
                            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhPreferLowercase
                            enabled: !estado.cargando
                            text: estado.usuario
                            onTextEdited: estado.usuario = text
                            onAccepted: campoClave.forceActiveFocus()
                            KeyNavigation.tab: campoClave
                            Layout.fillWidth: true
                        }
                        Item {
                            // The toggle sits over the field, not in it, so it stays usable while the field is disabled.
                            Layout.fillWidth: true
                            implicitHeight: campoClave.implicitHeight
                            CampoTexto {
                                id: campoClave
                                objectName: "campoClave"
                                anchors.fill: parent
                                etiqueta: "Contraseña"
                                iconoInicio: "lock_outline"
                                rightPadding: 52
                                echoMode: estado.verClave ? TextInput.Normal : TextInput.Password
                                passwordCharacter: "•"
                                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                                                  | (estado.verClave ? 0 : Qt.ImhHiddenText)
                                enabled: !estado.cargando
                                text: estado.clave
                                onTextEdited: estado.clave = text
                                onAccepted: estado.entrarConClave()
                            }
                            ToolButton {
                                objectName: "alternarClave"
                                anchors.right: parent.right
                                anchors.rightMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                contentItem: Icono {
                                    nombre: estado.verClave ? "visibility_off" : "visibility"
                                    tamano: 22
                                    color: Estilo.textoSuave
                                }
                                focusPolicy: Qt.TabFocus
                                onClicked: estado.alternarClave()
                                Accessible.name: ToolTip.text
                                ToolTip.visible: hovered
                                ToolTip.text: estado.verClave ? "Ocultar contraseña" : "Mostrar contraseña"
                            }
                        }
                        Item {
                            id: cajaError
                            objectName: "cajaError"
                            Layout.fillWidth: true
                            clip: true
                            implicitHeight: estado.hayError ? filaError.implicitHeight + 24 : 0
                            Behavior on implicitHeight { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                            Rectangle {
                                anchors.fill: parent
                                radius: 12
                                color: Estilo.contenedorError
                                RowLayout {
                                    id: filaError
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    anchors.margins: 12
                                    spacing: 10
                                    Icono { nombre: "error_outline"; tamano: 20; color: Estilo.error }
                                    Label {
                                        objectName: "textoError"
                                        Accessible.ignored: !estado.hayError
                                        text: estado.error
                                        textFormat: Text.PlainText
                                        wrapMode: Text.WordWrap
                                        color: Estilo.oscuro ? "white" : "#410002"
                                        Layout.fillWidth: true
                                    }
                                }
                            }
                        }
                        Button {
                            objectName: "botonClave"
                            text: "Iniciar sesión"
                            enabled: !estado.cargando
                            flat: true
                            font.weight: Font.DemiBold
                            font.pixelSize: 15
                            Layout.fillWidth: true
                            Layout.preferredHeight: 52
                            onClicked: estado.entrarConClave()
                            contentItem: Label {
                                text: parent.text
                                font: parent.font
                                color: Estilo.oscuro ? "white" : "#252525"
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            background: Rectangle {
                                radius: 14
                                color: "transparent"
                                border.width: 1
                                border.color: Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, 0.4)
                                implicitHeight: 52
                            }
                        }
                    }
                }
            }
        }
    }
}
