import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vexo

// The application root: one navigator (a StackView mirroring Navegador), the
// light and dark themes following the desktop, and the first screen.
Item {
    id: raiz
    objectName: "raiz"
    property bool sesion: false

    Material.theme: Estilo.oscuro ? Material.Dark : Material.Light
    Material.primary: "#3B6CF6"
    Material.accent: "#3B6CF6"
    Material.background: Estilo.fondo
    Material.foreground: Estilo.texto

    Rectangle {
        anchors.fill: parent
        color: Estilo.fondo
    }

    StackView {
        id: pila
        objectName: "pila"
        anchors.fill: parent
        focus: true
    }
    // Dialogs and snack-bar messages. Start-up builds them just after the first
    // frame (it sets this false until then); the seam is active from the start,
    // so a message asked for earlier waits in InteraccionQml's queue.
    property bool dialogosListos: true
    Loader {
        objectName: "capaDialogos"
        anchors.fill: parent
        active: raiz.dialogosListos
        // By address, so its types load only when it is first built.
        source: "Dialogos.qml"
    }

    function direccion(pagina) {
        return Qt.resolvedUrl(pagina + ".qml")
    }

    Connections {
        target: Navegador
        function onApilado(pagina, props) { pila.push(raiz.direccion(pagina), props) }
        function onReemplazado(pagina, props) { pila.replace(raiz.direccion(pagina), props) }
        function onReemplazadoTodo(pagina, props) { pila.replace(null, raiz.direccion(pagina), props) }
        function onRetirado() { pila.pop() }
    }

    // The system's back action: the screen on top may absorb it.
    function atras() {
        const actual = pila.currentItem
        if (actual && typeof actual.atras === "function" && actual.atras())
            return
        Navegador.atras()
    }
    Shortcut {
        sequences: [StandardKey.Back]
        onActivated: raiz.atras()
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: raiz.atras()
    }

    Component.onCompleted: {
        InteraccionQml.activar()
        Navegador.setVista(true)
        Navegador.reemplazarTodo(sesion ? "InicioPage" : "LoginPage")
    }
    Component.onDestruction: {
        Navegador.setVista(false)
        InteraccionQml.retirar()
    }
}
