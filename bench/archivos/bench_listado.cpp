// A folder of 10,000 items: reading and sorting the service's reply beside a
// bare JSON parse of the same bytes, and the time until the files screen shows
// the folder (offscreen) beside the same screen showing a folder of one item.
//
//   QT_QPA_PLATFORM=offscreen bench_archivos_listado [--rondas N]

#include "files/archivos_page.h"
#include "platform/tarea.h"
#include "responder.h"
#include "service/api.h"
#include "shell/registro.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>

namespace {
QByteArray carpeta(int n)
{
    QRandomGenerator azar(42);
    static const char *const ext[] = {"txt", "pdf", "png", "csv", "zip", "docx", "mp4", ""};
    QByteArray json = "[";
    for (int k = 0; k < n; ++k) {
        const bool esCarpeta = azar.bounded(10) == 0;
        QByteArray nombre;
        const int largo = 6 + azar.bounded(20);
        for (int c = 0; c < largo; ++c)
            nombre += char((azar.bounded(2) ? 'a' : 'A') + azar.bounded(26));
        if (!esCarpeta && *ext[k % 8])
            nombre += QByteArray(".") + ext[k % 8];
        if (k)
            json += ',';
        json += "{\"id\":\"" + QByteArray::number(k + 1) + "\",\"name\":\"" + nombre + "\",\"type\":\""
            + (esCarpeta ? "folder" : "file") + "\",\"size\":" + QByteArray::number(azar.bounded(1 << 24))
            + ",\"preview\":\"p" + QByteArray::number(k) + "\",\"propio\":true,\"area_id\":null,\"ambito\":\"\","
            + "\"updated_at\":\"2026-12-0" + QByteArray::number(1 + k % 9) + "T10:00:00.000Z\""
            + (!esCarpeta && k % 8 == 0 ? ",\"vista\":\"texto\"" : "") + "}";
    }
    return json + "]";
}

template <typename F> double mejorMs(int rondas, F &&f)
{
    double mejor = 1e18;
    for (int r = 0; r < rondas; ++r) {
        QElapsedTimer t;
        t.start();
        f();
        mejor = std::min(mejor, t.nsecsElapsed() / 1e6);
    }
    return mejor;
}

// From the screen's creation until the frame that shows the loaded folder.
double mostrarMs(QQuickView &vista, Responder &servicio, const QByteArray &respuesta)
{
    servicio.guion = [respuesta](const Responder::Pedido &p) {
        if (p.ruta.startsWith("/api/user"))
            return Responder::json(200, "{\"id\":1,\"empresa\":null}");
        return Responder::json(200, respuesta);
    };
    vista.setSource(QUrl());
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    vista.setSource(QUrl(QStringLiteral("qrc:/Vexo/ArchivosPage.qml")));
    vista.rootObject()->setProperty("activa", true);
    auto *estado = vista.rootObject()->property("estado").value<ArchivosPageState *>();
    bool listo = false;
    double ms = 0;
    auto conexion = QObject::connect(&vista, &QQuickWindow::frameSwapped, [&] {
        if (!listo && estado->cuerpo() == QLatin1String("mostrando")) {
            listo = true;
            ms = t.nsecsElapsed() / 1e6;
        }
    });
    while (!listo && t.elapsed() < 60000) {
        vista.update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QObject::disconnect(conexion);
    return ms;
}
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int rondas = 5;
    const QStringList args = app.arguments();
    const qsizetype r = args.indexOf(QStringLiteral("--rondas"));
    if (r > 0 && r + 1 < args.size())
        rondas = std::max(1, args.at(r + 1).toInt());

    Responder servicio;
    auto almacen = std::make_shared<AlmacenMemoria>();
    almacen->datos.insert(QStringLiteral("token"), QStringLiteral("tok"));
    almacen->datos.insert(QStringLiteral("nombre"), QStringLiteral("Ana"));
    Api::instalar(new Api(servicio.base(), almacen));
    bool sesion = false;
    lanzar([](bool *s) -> QCoro::Task<> { *s = co_await Api::i().cargarSesion(); }(&sesion));
    QCoreApplication::processEvents();

    const QByteArray diezMil = carpeta(10000);
    const QByteArray uno = carpeta(1);
    std::printf("Carpeta de 10.000 elementos (%.1f KiB de JSON), mejor de %d\n\n", diezMil.size() / 1024.0, rondas);

    // 1. Reading and sorting the reply, beside a bare parse of the same bytes.
    const double soloJson = mejorMs(rondas, [&] {
        volatile auto n = QJsonDocument::fromJson(diezMil).array().size();
        (void)n;
    });
    QList<VexoItem> items;
    const double leerYOrdenar = mejorMs(rondas, [&] {
        items.clear();
        const QJsonArray a = QJsonDocument::fromJson(diezMil).array();
        for (const QJsonValue &v : a)
            items.append(VexoItem::fromJson(v.toObject(), servicio.base()));
        ordenarItems(items);
    });
    const double soloOrdenar = mejorMs(rondas, [&] {
        std::shuffle(items.begin(), items.end(), *QRandomGenerator::global());
        ordenarItems(items);
    });
    std::printf("%-44s %9.1f ms\n", "JSON parse solo (base)", soloJson);
    std::printf("%-44s %9.1f ms   (%.1f x la base)\n", "leer a VexoItem y ordenar", leerYOrdenar, leerYOrdenar / soloJson);
    std::printf("%-44s %9.1f ms\n", "  de ello, ordenar 10.000 (desordenados)", soloOrdenar);

    // 2. The screen until it shows the folder, beside the same screen with one item.
    QQuickView vista;
    registrarVexo(vista.engine());
    vista.setResizeMode(QQuickView::SizeRootObjectToView);
    vista.resize(1280, 800);
    vista.show();
    double conUno = 1e18, conDiezMil = 1e18;
    for (int k = 0; k < rondas; ++k) {
        conUno = std::min(conUno, mostrarMs(vista, servicio, uno));
        conDiezMil = std::min(conDiezMil, mostrarMs(vista, servicio, diezMil));
    }
    std::printf("\n%-44s %9.1f ms\n", "pantalla hasta mostrar 1 elemento (base)", conUno);
    std::printf("%-44s %9.1f ms   (%.1f x la base)\n", "pantalla hasta mostrar 10.000 elementos", conDiezMil, conDiezMil / conUno);
    std::printf("%-44s %9.1f ms\n", "  diferencia debida a los 10.000", conDiezMil - conUno);
    return 0;
}
