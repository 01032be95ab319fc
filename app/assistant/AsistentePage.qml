import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vexo

// The assistant: a top bar, the area chips, the "not configured" notice, the
// conversation (or its empty state) and the request field with its send button.
Page {
    id: pagina
    objectName: "AsistentePage"
    property bool activa: false
    property var volver: null
    property alias estado: estado
    background: null

    AsistentePageState {
        id: estado
        activa: pagina.activa
    }

    // The field follows the state when the state changes the text itself.
    Connections {
        target: estado
        function onPreguntaChanged() {
            if (campo.text !== estado.pregunta)
                campo.text = estado.pregunta
        }
        function onEnfocarPedido() {
            campo.forceActiveFocus()
            campo.cursorPosition = campo.length
        }
        function onBajarPedido() { bajada.restart() }
    }

    // After the next frame: scroll to the end in 250 ms, easing out.
    Timer {
        id: bajada
        interval: 1
        onTriggered: {
            if (!lista.visible)
                return
            lista.forceLayout()
            desliz.to = Math.max(lista.originY, lista.originY + lista.contentHeight - lista.height)
            desliz.restart()
        }
    }
    NumberAnimation {
        id: desliz
        target: lista
        property: "contentY"
        duration: 250
        easing.type: Easing.OutCubic
    }

    header: ToolBar {
        Material.background: "transparent"
        Material.elevation: 0
        height: 56
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 4
            ArchivosBotonIcono {
                objectName: "botonVolver"
                icono: "arrow_back"
                ayuda: "Volver a Archivos"
                onClicked: if (typeof pagina.volver === "function") pagina.volver()
            }
            Label {
                text: "Asistente"
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ArchivosBotonIcono {
                objectName: "botonHistorial"
                icono: "history"
                ayuda: "Conversaciones"
                enabled: !estado.ocupado
                onClicked: estado.historial()
            }
            ArchivosBotonIcono {
                objectName: "botonNueva"
                icono: "add_comment"
                ayuda: "Nueva conversación"
                enabled: !estado.ocupado
                onClicked: estado.nueva()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Areas a question can be limited to.
        ListView {
            id: chipsAreas
            objectName: "chipsAreas"
            visible: estado.areas.length > 0
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            model: estado.areas
            implicitHeight: visible ? 34 : 0
            leftMargin: 16
            rightMargin: 16
            boundsBehavior: Flickable.StopAtBounds
            Layout.fillWidth: true
            Layout.topMargin: visible ? 4 : 0
            Layout.bottomMargin: visible ? 4 : 0
            keyNavigationEnabled: false
            activeFocusOnTab: false
            delegate: AsistenteChip {
                required property var modelData
                required property int index
                objectName: "area_" + index
                text: modelData.nombre
                elegido: modelData.id === estado.areaElegida
                Accessible.role: Accessible.RadioButton
                Accessible.checked: elegido
                onClicked: estado.elegirArea(modelData.id)
                onActiveFocusChanged: if (activeFocus) chipsAreas.positionViewAtIndex(index, ListView.Contain)
            }
        }

        Label {
            objectName: "noConfigurado"
            visible: !estado.configurado
            text: "El asistente aún no está configurado."
            textFormat: Text.PlainText
            color: Estilo.error
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            Layout.bottomMargin: 4
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // A tap outside the request field takes its focus away.
            TapHandler { onTapped: pagina.forceActiveFocus() }

            AsistenteVacio {
                objectName: "vacio"
                anchors.fill: parent
                visible: estado.vacio
                estado: pagina.estado
            }

            ListView {
                id: lista
                objectName: "lista"
                anchors.fill: parent
                visible: !estado.vacio
                model: estado.modelo
                clip: true
                leftMargin: 16
                rightMargin: 16
                topMargin: 8
                bottomMargin: 8
                cacheBuffer: 800
                reuseItems: false
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { }
                onMovementStarted: pagina.forceActiveFocus()
                delegate: AsistenteBurbuja {
                    width: lista.width - lista.leftMargin - lista.rightMargin
                    estado: pagina.estado
                }
                footer: Item {
                    width: lista.width - lista.leftMargin - lista.rightMargin
                    height: estado.ocupado ? 48 : 0
                    visible: estado.ocupado
                    Row {
                        objectName: "trabajando"
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        BusyIndicator {
                            width: 24; height: 24
                            running: estado.ocupado
                            Material.accent: "#3B6CF6"
                            anchors.verticalCenter: parent.verticalCenter
                            Accessible.name: "Trabajando"
                        }
                        Label {
                            text: "Trabajando… puede tardar hasta un minuto."
                            textFormat: Text.PlainText
                            color: Estilo.textoSuave
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }

        // The request field and the send button.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 6
            Layout.bottomMargin: 10
            spacing: 8

            ScrollView {
                id: marcoCampo
                Layout.fillWidth: true
                // One to five lines; it grows with its text and scrolls beyond.
                Layout.preferredHeight: Math.min(campo.implicitHeight,
                                                 campo.topPadding + campo.bottomPadding + 5 * fuenteCampo.lineSpacing)
                enabled: estado.configurado
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                FontMetrics { id: fuenteCampo; font: campo.font }
                TextArea {
                    id: campo
                    objectName: "campoPregunta"
                    placeholderText: "Escriba su solicitud"
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    font.pixelSize: 15
                    color: Estilo.texto
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 12
                    bottomPadding: 12
                    Accessible.name: "Escriba su solicitud"
                    background: Rectangle {
                        radius: 14
                        color: Estilo.campo
                        border.width: campo.activeFocus ? 2 : 1
                        border.color: campo.activeFocus ? "#3B6CF6" : Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, 0.25)
                    }
                    onTextChanged: {
                        if (length > 4000)
                            remove(4000, length)
                        estado.pregunta = text
                    }
                    // Enter is the send action; Shift+Enter starts a new line.
                    Keys.onReturnPressed: (evento) => {
                        if (evento.modifiers & Qt.ShiftModifier) { evento.accepted = false; return }
                        estado.enviar()
                    }
                    Keys.onEnterPressed: (evento) => estado.enviar()
                    // Tab moves on instead of typing a tab, so the keyboard gets out of the field.
                    Keys.onTabPressed: (evento) => campo.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onBacktabPressed: (evento) => campo.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                }
            }

            RoundButton {
                objectName: "botonEnviar"
                enabled: estado.puedeEnviar
                highlighted: true
                Material.background: "#3B6CF6"
                implicitWidth: 48
                implicitHeight: 48
                Accessible.name: "Enviar"
                ToolTip.visible: hovered
                ToolTip.text: "Enviar"
                Layout.alignment: Qt.AlignBottom
                contentItem: Icono {
                    nombre: "arrow_upward"
                    tamano: 22
                    color: parent.enabled ? "white" : Estilo.textoSuave
                }
                onClicked: estado.enviar()
            }
        }
    }
}
