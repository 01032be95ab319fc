import QtQuick
import QtQuick.Shapes
import Vexo

// The animated brand background: three soft lights drifting on a 20 s cycle,
// still when the desktop asks for reduced motion. Only the lights move.
Item {
    id: fondo
    default property alias contenido: capa.data
    property real progreso: 0
    readonly property real t: Estilo.movimientoReducido ? 0 : 2 * Math.PI * progreso

    component Luz: Shape {
        id: luz
        property real diametro
        property color tono
        property real ax
        property real ay
        width: diametro
        height: diametro
        x: fondo.width / 2 * (1 + ax) - diametro / 2
        y: fondo.height / 2 * (1 + ay) - diametro / 2
        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: luz.diametro / 2; centerY: luz.diametro / 2; centerRadius: luz.diametro / 2
                focalX: centerX; focalY: centerY
                GradientStop { position: 0; color: luz.tono }
                GradientStop { position: 1; color: Qt.rgba(luz.tono.r, luz.tono.g, luz.tono.b, 0) }
            }
            startX: 0; startY: 0
            PathLine { x: luz.diametro; y: 0 }
            PathLine { x: luz.diametro; y: luz.diametro }
            PathLine { x: 0; y: luz.diametro }
            PathLine { x: 0; y: 0 }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Estilo.oscuro ? "#0B1020" : "#F5F8FF"
    }
    Luz {
        objectName: "luz1"
        diametro: 420
        tono: Qt.rgba(0x5A / 255, 0xA9 / 255, 1, Estilo.oscuro ? 0.35 : 0.45)
        ax: -1 + 0.15 * Math.sin(fondo.t)
        ay: -0.9 + 0.1 * Math.cos(fondo.t)
    }
    Luz {
        objectName: "luz2"
        diametro: 360
        tono: Qt.rgba(0x3B / 255, 0x6C / 255, 0xF6 / 255, Estilo.oscuro ? 0.30 : 0.25)
        ax: 1 + 0.1 * Math.cos(fondo.t)
        ay: 0.1 + 0.15 * Math.sin(fondo.t)
    }
    Luz {
        objectName: "luz3"
        diametro: 440
        tono: Qt.rgba(0x1A / 255, 0x1A / 255, 0xE6 / 255, Estilo.oscuro ? 0.35 : 0.18)
        ax: -0.2 + 0.12 * Math.cos(fondo.t)
        ay: 1.1 + 0.08 * Math.sin(fondo.t)
    }
    Item {
        id: capa
        anchors.fill: parent
    }

    NumberAnimation on progreso {
        from: 0
        to: 1
        duration: 20000
        loops: Animation.Infinite
        running: fondo.visible && !Estilo.movimientoReducido
    }
}
