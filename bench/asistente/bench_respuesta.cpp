// How long the assistant screen takes to show an answer, and the longest time
// the window stops answering meanwhile, for a 100,000-character text and for
// 1,000 sources, each beside a one-line answer measured in the same run.
//
//   bench_asistente_respuesta [--rondas N] [--ancho W]

#include "assistant/asistente_page.h"
#include "platform/tarea.h"
#include "responder.h"
#include "service/api.h"
#include "shell/registro.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <cstdio>

namespace {
// Builds the body of the /api/ia/chat reply: the text, one source object per k with id k and a
// numbered name, and an empty "creados" list, as compact JSON.
QByteArray respuesta(const QString &texto, int fuentes)
{
    QJsonArray lista;
    for (int k = 0; k < fuentes; ++k)
        lista.append(QJsonObject{{"id", QString::number(k)}, {"nombre", QStringLiteral("archivo %1 del área.txt").arg(k)}});
    return QJsonDocument(QJsonObject{{"conversacion_id", "1"}, {"texto", texto}, {"fuentes", lista}, {"creados", QJsonArray()}})
        .toJson(QJsonDocument::Compact);
}

// Repeats the paragraph, adds a newline after every sixth one, then cuts the text to exactly the
// requested length, so 100000 gives 100,000 characters.
QString textoLargo(int caracteres)
{
    const QString parrafo = QStringLiteral("- **Punto** del informe con cifras 1200, 8400 y notas sobre el presupuesto de 2026. ");
    QString t;
    int k = 0;
    while (t.size() < caracteres) {
        t += parrafo;
        if (++k % 6 == 0)
            t += QLatin1Char('\n');
    }
    t.truncate(caracteres);
    return t;
}

struct Medida {
    double mostrar = 0;  // from sending until the frame that shows the answer
    double parada = 0;   // longest gap between two ticks of a 5 ms timer meanwhile
};

// Sets the chat reply, then reloads the page, so each measurement starts from a fresh page state.
Medida medir(QQuickView &vista, Responder &servicio, const QByteArray &cuerpo)
{
    servicio.siempre("/api/ia/chat", 200, cuerpo);
    // Clearing the source and running the events first lets the old page go before the new one
    // loads.
    vista.setSource(QUrl());
    QCoreApplication::processEvents();
    vista.setSource(QUrl(QStringLiteral("qrc:/Vexo/AsistentePage.qml")));
    vista.rootObject()->setProperty("activa", true);
    auto *estado = vista.rootObject()->property("estado").value<AsistentePageState *>();
    QElapsedTimer espera;
    espera.start();
    // Waits up to 10 s for the area list (from /api/areas) before sending, so page loading does
    // not count in the timing.
    while (estado->listaAreas().isEmpty() && espera.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    Medida m;
    QElapsedTimer t, tic;
    QTimer reloj;
    reloj.setInterval(5);
    // Each tick records the time since the previous one; with a 5 ms interval, a 90 ms gap means
    // the loop was blocked for about 85 ms.
    QObject::connect(&reloj, &QTimer::timeout, [&] {
        m.parada = std::max(m.parada, tic.nsecsElapsed() / 1e6);
        tic.restart();
    });
    bool listo = false;
    auto conexion = QObject::connect(&vista, &QQuickWindow::frameSwapped, [&] {
        // The answer counts as shown at the first frame where the conversation holds two messages
        // and the state is no longer busy.
        if (!listo && estado->mensajes().size() == 2 && !estado->ocupado()) {
            listo = true;
            m.mostrar = t.nsecsElapsed() / 1e6;
        }
    });
    estado->setPregunta(QStringLiteral("Busque el presupuesto"));
    t.start();
    tic.start();
    reloj.start();
    estado->enviar();
    // update() asks for a frame on every turn, so frameSwapped keeps firing; the wait is capped at
    // 120 s.
    while (!listo && t.elapsed() < 120000) {
        vista.update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The scroll to the end runs after the answer shows; it counts as well.
    QElapsedTimer cola;
    cola.start();
    while (cola.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    reloj.stop();
    // The lambdas capture locals by reference, so the connection must not outlive this call.
    QObject::disconnect(conexion);
    return m;
}
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Defaults: 3 rounds, width 1000; --ancho is raised to at least 320.
    int rondas = 3, ancho = 1000;
    const QStringList args = app.arguments();
    if (const qsizetype r = args.indexOf(QStringLiteral("--rondas")); r > 0 && r + 1 < args.size())
        rondas = std::max(1, args.at(r + 1).toInt());
    if (const qsizetype a = args.indexOf(QStringLiteral("--ancho")); a > 0 && a + 1 < args.size())
        ancho = std::max(320, args.at(a + 1).toInt());

    Responder servicio;
    // These replies never change; only /api/ia/chat is replaced before each measurement.
    servicio.siempre("/api/areas", 200, R"({"areas":[{"id":"1","nombre":"Contabilidad","leer":true}],"ia":true})");
    servicio.siempre("/api/ia/aviso", 200, R"({"proveedores":["OpenAI"]})");
    auto almacen = std::make_shared<AlmacenMemoria>();
    almacen->datos.insert(QStringLiteral("token"), QStringLiteral("tok"));
    almacen->datos.insert(QStringLiteral("nombre"), QStringLiteral("Ana"));
    // The store holds a token, a name and the pref_ia_permiso value before cargarSesion runs.
    almacen->datos.insert(QStringLiteral("pref_ia_permiso"), QStringLiteral("OpenAI"));
    Api::instalar(new Api(servicio.base(), almacen));
    lanzar([]() -> QCoro::Task<> { co_await Api::i().cargarSesion(); }());
    QCoreApplication::processEvents();

    QQuickView vista;
    registrarVexo(vista.engine());
    vista.setResizeMode(QQuickView::SizeRootObjectToView);
    vista.resize(ancho, 800);
    vista.show();

    const QByteArray corta = respuesta(QStringLiteral("Encontré 1 archivo relacionado con su consulta."), 1);
    const QByteArray larga = respuesta(textoLargo(100000), 0);
    const QByteArray muchas = respuesta(QStringLiteral("Encontré 1000 archivos."), 1000);

    // Starting at 1e18, any measurement lowers it; each field keeps its own minimum, so mostrar
    // and parada may come from different rounds.
    Medida base{1e18, 1e18}, conTexto{1e18, 1e18}, conFuentes{1e18, 1e18};
    auto mejor = [](Medida &a, const Medida &b) {
        a.mostrar = std::min(a.mostrar, b.mostrar);
        a.parada = std::min(a.parada, b.parada);
    };
    // The three cases take turns inside each round, so each meets much the same conditions.
    for (int k = 0; k < rondas; ++k) {
        mejor(base, medir(vista, servicio, corta));
        mejor(conTexto, medir(vista, servicio, larga));
        mejor(conFuentes, medir(vista, servicio, muchas));
    }
    std::printf("Respuesta del asistente en una ventana de %d de ancho, mejor de %d\n\n", ancho, rondas);
    std::printf("%-40s %10s %18s\n", "", "mostrar", "ventana parada");
    auto linea = [&](const char *que, const Medida &m) {
        // Each figure is also given against the base: 30 ms against a 10 ms base prints 3.0 x.
        std::printf("%-40s %7.1f ms %6.1f ms  (%.1f x / %.1f x la base)\n", que, m.mostrar, m.parada,
                    m.mostrar / base.mostrar, m.parada / base.parada);
    };
    std::printf("%-40s %7.1f ms %6.1f ms\n", "una línea (base)", base.mostrar, base.parada);
    linea("texto de 100.000 caracteres", conTexto);
    linea("1.000 archivos consultados", conFuentes);
    return 0;
}
