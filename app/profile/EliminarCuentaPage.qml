import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// Account deletion, pushed over the home shell with the profile: what will be
// deleted and when, the request for a code, the six-digit code field and the
// delete button. One centred column at most 640 units wide.
Page {
    id: pagina
    objectName: "EliminarCuentaPage"
    property var perfil: ({})
    property alias estado: estado
    background: Rectangle { color: Estilo.fondo }

    EliminarCuentaPageState {
        id: estado
        perfil: pagina.perfil
    }

    header: BarraPagina {
        titulo: "Eliminar mi cuenta"
        onAtras: Navegador.atras()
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
            spacing: 12

            Label {
                objectName: "cuentaEliminar"
                text: estado.cuenta
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Label {
                objectName: "plazoEliminar"
                text: estado.plazo
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Repeater {
                model: estado.vinetas
                delegate: Label {
                    required property string modelData
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    leftPadding: 8
                    Layout.fillWidth: true
                }
            }
            Label {
                text: "Lo que subió al espacio de una empresa con más personas se queda en esa empresa. Las apps se desconectan de inmediato."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Estilo.textoSuave
                Layout.fillWidth: true
            }

            CampoTexto {
                id: campoCodigo
                objectName: "campoCodigo"
                visible: estado.codigoEnviado
                enabled: !estado.ocupado
                etiqueta: "Código enviado a su correo"
                horizontalAlignment: TextInput.AlignHCenter
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                text: estado.codigo
                Accessible.name: etiqueta
                Layout.fillWidth: true
                Layout.topMargin: 8
                // Only digits, at most six: whatever else is typed or pasted is dropped.
                onTextEdited: {
                    estado.codigo = text
                    if (text !== estado.codigo) {
                        text = estado.codigo
                        cursorPosition = text.length
                    }
                }
                onAccepted: estado.eliminar()
                onVisibleChanged: if (visible) forceActiveFocus()
            }

            Label {
                objectName: "errorEliminar"
                visible: estado.hayError
                text: estado.error
                textFormat: Text.PlainText
                color: Estilo.error
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            BotonPeligro {
                objectName: "botonEliminar"
                visible: estado.codigoEnviado
                enabled: estado.puedeEliminar
                text: "Eliminar mi cuenta"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                onClicked: estado.eliminar()
            }
            Button {
                objectName: "botonCodigo"
                enabled: !estado.ocupado
                text: estado.botonCodigo
                flat: true
                font.capitalization: Font.MixedCase
                Material.foreground: "#3B6CF6"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                onClicked: estado.pedirCodigo()
                background: Rectangle {
                    radius: 4
                    color: "transparent"
                    border.width: parent.visualFocus ? 2 : 1
                    border.color: parent.enabled ? "#3B6CF6" : Estilo.textoSuave
                }
            }
        }
    }
    SeguirFoco { flickable: hoja }
}
