// Large folders in the files screen, each figure beside its baseline in the same run:
//   1. reading a 100,000-item reply into sorted items, beside a bare JSON parse
//      of the same bytes;
//   2. from the listing reply's arrival to the first frame that shows the folder
//      (read from the scene graph: the frame whose sync found the first card
//      built), for 100,000 items beside a 100-item folder, and beside the same
//      100,000 read on the window's own thread; also the longest time in it
//      that the window drew no frame;
//   3. scrolling the 100,000-item grid and then the list from top to bottom,
//      every frame a new screenful (as when dragging the scroll bar), then a
//      steady scroll: the worst frame, the 99th percentile and the median;
//   4. the memory held for the listing (RSS once shown, beside the same screen
//      showing an empty folder) for 100, 10,000 and 100,000 items, each size in
//      a fresh process; also the peak while the reply is read.
//
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software bench_archivos_listado
//       [--rondas N] [--pasos N] [--ancho W] [--sin-memoria]
//   ... --captura FILE [--lista] [--abajo] [--oscuro] [--ancho W]   (an image of the screen over 100 items)
//
// The reply comes from the tests' scripted responder on a loopback port.

#include "files/archivos_page.h"
#include "platform/tarea.h"
#include "responder.h"
#include "service/api.h"
#include "service/json_util.h"
#include "shell/apariencia.h"
#include "shell/registro.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <malloc.h>
#include <vector>

namespace {
QByteArray carpeta(int n)
{
    QRandomGenerator azar(42);
    static const char *const ext[] = {"txt", "pdf", "png", "csv", "zip", "docx", "mp4", ""};
    QByteArray json = "[";
    json.reserve(qsizetype(n) * 180 + 2);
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

struct Memoria {
    qint64 actual = 0; // resident set, bytes
    qint64 pico = 0;   // its peak so far
};

Memoria memoria()
{
    Memoria m;
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &linea : f.readAll().split('\n')) {
        const auto valor = [&linea] { return linea.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024; };
        if (linea.startsWith("VmRSS:"))
            m.actual = valor();
        else if (linea.startsWith("VmHWM:"))
            m.pico = valor();
    }
    return m;
}

// CPU time of this thread: the software renderer draws in it, so each frame's
// work shows here even when other processes share the cores.
qint64 cpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Best of `rondas` runs, in this thread's CPU milliseconds (steadier than the
// clock on a machine other processes share).
template <typename F> double mejorMs(int rondas, F &&f)
{
    double mejor = 1e18;
    for (int r = 0; r < rondas; ++r) {
        const qint64 c0 = cpuNs();
        f();
        mejor = std::min(mejor, (cpuNs() - c0) / 1e6);
    }
    return mejor;
}

// Waits (running the event loop) until `listo` holds or `ms` have passed.
template <typename F> bool esperar(F &&listo, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!listo() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return listo();
}

// Waits until `listo` holds while the window asks for a frame every 16 ms, as
// the spinner's animation does while a folder loads; between frames the
// thread sleeps, so threads reading the reply have the cores to themselves.
template <typename F> bool esperarAnimando(QQuickWindow &ventana, F &&listo, int ms = 120000)
{
    QTimer cuadro;
    QObject::connect(&cuadro, &QTimer::timeout, &ventana, [&ventana] { ventana.update(); });
    cuadro.start(16);
    ventana.update();
    QElapsedTimer t;
    t.start();
    while (!listo() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return listo();
}

QQuickItem *celda(QQuickItem *vista, int fila)
{
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(vista, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, fila));
    return item;
}

// One window with the files screen, served by the responder.
class Banco {
public:
    explicit Banco(QSize tamano)
    {
        almacen->datos.insert(QStringLiteral("token"), QStringLiteral("tok"));
        almacen->datos.insert(QStringLiteral("nombre"), QStringLiteral("Ana"));
        Api::instalar(new Api(servicio.base(), almacen));
        lanzar([]() -> QCoro::Task<> { co_await Api::i().cargarSesion(); }());
        QCoreApplication::processEvents();
        servicio.siempre("/api/user", 200, "{\"id\":1,\"empresa\":null}");
        QObject::connect(&Api::i().red(), &QNetworkAccessManager::finished, [this](QNetworkReply *r) {
            if (r->url().path() == QLatin1String("/api/files"))
            {
                llegada = reloj.nsecsElapsed();
                cpuLlegada = cpuNs();
            }
        });
        registrarVexo(vista.engine());
        vista.setResizeMode(QQuickView::SizeRootObjectToView);
        vista.resize(tamano);
        vista.show();
        QObject::connect(&vista, &QQuickWindow::beforeSynchronizing, &vista, [this] {
            // The first card of the folder is built before this sync: the frame shows it.
            if (llegada >= 0 && !conCelda && estado && estado->cuerpo() == QLatin1String("mostrando") && cuerpo
                && celda(cuerpo, 0))
                conCelda = true;
        }, Qt::DirectConnection);
        QObject::connect(&vista, &QQuickWindow::frameSwapped, &vista, [this] {
            ++cuadros;
            const qint64 ahora = reloj.nsecsElapsed();
            // The window asks for a frame every 16 ms while it waits: a gap much
            // longer than that is time it could not draw.
            if (llegada >= 0 && primerCuadro < 0)
                pausa = std::max(pausa, ahora - std::max(ultimoCuadro, llegada));
            ultimoCuadro = ahora;
            cpuCuadro = cpuNs();
            if (conCelda && primerCuadro < 0) {
                primerCuadro = ultimoCuadro;
                cpuPrimero = cpuCuadro;
            }
        }, Qt::DirectConnection);
        reloj.start();
    }

    // Builds the screen anew over a folder with this reply; milliseconds from
    // the reply's arrival to the first frame showing it, and this thread's CPU
    // time in them (negative on failure).
    std::pair<double, double> abrir(const QByteArray &respuesta)
    {
        servicio.siempre("/api/files", 200, respuesta);
        estado = nullptr;
        cuerpo = nullptr;
        vista.setSource(QUrl());
        QCoreApplication::processEvents();
        llegada = primerCuadro = -1;
        pausa = 0;
        conCelda = false;
        vista.setSource(QUrl(QStringLiteral("qrc:/Vexo/ArchivosPage.qml")));
        vista.rootObject()->setProperty("activa", true);
        estado = vista.rootObject()->property("estado").value<ArchivosPageState *>();
        cuerpo = vista.rootObject()->findChild<QQuickItem *>(QStringLiteral("cuerpo"));
        const bool vacia = respuesta == "[]";
        if (!esperarAnimando(vista, [&] {
                return vacia ? estado->cuerpo() == QLatin1String("vacio") && llegada >= 0 && ultimoCuadro > llegada
                             : primerCuadro >= 0;
            }))
            return {-1, -1};
        if (vacia)
            return {0, 0};
        return {(primerCuadro - llegada) / 1e6, (cpuPrimero - cpuLlegada) / 1e6};
    }

    // Reloads the open folder, now served with this reply, until a frame shows it.
    bool recargar(const QByteArray &respuesta)
    {
        servicio.siempre("/api/files", 200, respuesta);
        llegada = primerCuadro = -1;
        conCelda = false;
        estado->cargar();
        return esperarAnimando(vista, [&] { return primerCuadro >= 0; });
    }

    // Moves the view to `y`; milliseconds until the frame that shows it, and
    // this thread's CPU time in them.
    std::pair<double, double> cuadroEn(qreal y)
    {
        const qint64 antes = cuadros;
        const qint64 t0 = reloj.nsecsElapsed(), c0 = cpuNs();
        cuerpo->setProperty("contentY", y);
        esperar([&] { return cuadros > antes; }, 10000);
        return {(ultimoCuadro - t0) / 1e6, (cpuCuadro - c0) / 1e6};
    }

    Responder servicio;
    std::shared_ptr<AlmacenMemoria> almacen = std::make_shared<AlmacenMemoria>();
    QQuickView vista;
    QPointer<ArchivosPageState> estado;
    QPointer<QQuickItem> cuerpo;
    QElapsedTimer reloj;
    qint64 llegada = -1, primerCuadro = -1, ultimoCuadro = -1, cpuCuadro = 0, cpuLlegada = 0, cpuPrimero = 0, cuadros = 0;
    qint64 pausa = 0; // the longest time without a frame from the reply's arrival to the first frame
    bool conCelda = false;
};

struct Cifras {
    double peor = 0, p99 = 0, mediana = 0;
};

Cifras resumen(std::vector<double> ms)
{
    Cifras c;
    if (ms.empty())
        return c;
    std::sort(ms.begin(), ms.end());
    c.peor = ms.back();
    c.p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    c.mediana = ms[ms.size() / 2];
    return c;
}

// Frame times: wall clock and this thread's CPU.
struct Cuadros {
    std::vector<double> reloj, cpu;
    void anotar(std::pair<double, double> t)
    {
        reloj.push_back(t.first);
        cpu.push_back(t.second);
    }
};

// After half a second at rest, from the top to the bottom of the view in `pasos`
// frames (each a new screenful when the content is long), then `constante`
// frames moving `paso` units each.
std::pair<Cuadros, Cuadros> desplazar(Banco &b, int pasos, int constante, qreal paso)
{
    QQuickItem *v = b.cuerpo;
    const qreal inicio = v->property("originY").toReal();
    b.cuadroEn(inicio);
    // Half a second at rest first, as a person looks at a folder before
    // scrolling it: the view builds its spare cards (those past the edge of
    // the window) in the idle time between frames.
    QElapsedTimer quieto;
    quieto.start();
    while (quieto.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    const auto fondo = [&] {
        return v->property("originY").toReal() + v->property("contentHeight").toReal() - v->height();
    };
    Cuadros saltos, seguidos;
    for (int k = 1; k <= pasos; ++k)
        saltos.anotar(b.cuadroEn(inicio + (fondo() - inicio) * k / pasos));
    // A steady scroll back up from the bottom, as a wheel or a fling moves it.
    qreal y = fondo();
    for (int k = 0; k < constante; ++k) {
        y -= paso;
        seguidos.anotar(b.cuadroEn(y));
    }
    b.cuadroEn(inicio);
    return {saltos, seguidos};
}

void imprimirCuadros(const char *que, const Cuadros &c)
{
    const Cifras r = resumen(c.reloj), cpu = resumen(c.cpu);
    std::printf("  %-30s reloj: peor %6.1f  p99 %6.1f  mediana %5.1f   CPU: peor %6.1f  p99 %6.1f  mediana %5.1f ms"
                "  (%zu cuadros)\n",
                que, r.peor, r.p99, r.mediana, cpu.peor, cpu.p99, cpu.mediana, c.reloj.size());
}

// Child process: RSS of the screen showing an empty folder, then showing `n` items.
int medirMemoria(int n, QSize tamano)
{
    Banco b(tamano);
    const QByteArray respuesta = carpeta(n);
    if (b.abrir("[]").first < 0)
        return 1;
    for (int k = 0; k < 5; ++k)
        b.cuadroEn(b.cuerpo->property("contentY").toReal());
    malloc_trim(0);
    const Memoria antes = memoria();
    if (!b.recargar(respuesta))
        return 1;
    for (int k = 0; k < 5; ++k)
        b.cuadroEn(b.cuerpo->property("contentY").toReal());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    const Memoria despues = memoria();
    // Reported without the reply's own bytes, which the child built before measuring.
    std::printf("%lld %lld\n", despues.actual - antes.actual, despues.pico - antes.actual);
    return 0;
}
}

int main(int argc, char **argv)
{
    // Frames come as soon as they are asked for, so each one times only its own work.
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // A home of its own: the screen reads the sync's settings.
    QTemporaryDir casa;
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(var, casa.path().toUtf8());
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto opcion = [&args](const char *nombre, int porDefecto) {
        const qsizetype i = args.indexOf(QLatin1String(nombre));
        return i > 0 && i + 1 < args.size() ? std::max(1, args.at(i + 1).toInt()) : porDefecto;
    };
    const int rondas = opcion("--rondas", 3);
    const int pasos = opcion("--pasos", 600);
    const QSize tamano(opcion("--ancho", 1000), 800);
    if (args.contains(QLatin1String("--memoria")))
        return medirMemoria(opcion("--memoria", 100), tamano);
    // --captura FILE [--lista]: the screen over 100 items, saved as an image to look at.
    const qsizetype captura = args.indexOf(QLatin1String("--captura"));
    if (captura > 0 && captura + 1 < args.size()) {
        if (args.contains(QLatin1String("--oscuro")))
            Apariencia::i().setOscuro(true);
        Banco b(tamano);
        b.abrir(carpeta(100));
        if (args.contains(QLatin1String("--lista")))
            b.estado->alternarVista();
        QQuickItem *v = b.cuerpo;
        const qreal y = args.contains(QLatin1String("--abajo"))
            ? v->property("originY").toReal() + v->property("contentHeight").toReal() - v->height()
            : v->property("contentY").toReal();
        for (int k = 0; k < 5; ++k)
            b.cuadroEn(y);
        return b.vista.grabWindow().save(args.at(captura + 1)) ? 0 : 1;
    }

    const QByteArray cien = carpeta(100);
    const QByteArray cienMil = carpeta(100000);
    std::printf("Carpeta de 100.000 elementos (%.1f MiB de JSON), ventana de %dx%d, mejor de %d\n\n",
                cienMil.size() / 1048576.0, tamano.width(), tamano.height(), rondas);

    // 1. Reading the reply, beside a bare parse of the same bytes.
    const QString base = QStringLiteral("http://127.0.0.1");
    const double soloJson = mejorMs(rondas, [&] {
        volatile auto n = QJsonDocument::fromJson(cienMil).array().size();
        (void)n;
    });
    // The general reading: the text as UTF-16, a parsed document, then each item.
    const double general = mejorMs(rondas, [&] {
        QList<VexoItem> items;
        for (const QJsonValue &v : jsonDeTexto(QString::fromUtf8(cienMil)).toArray())
            items.append(VexoItem::fromJson(v.toObject(), base));
    });
    QList<VexoItem> items;
    const double leer = mejorMs(rondas, [&] { items = itemsDeListado(cienMil, base); });
    const double ordenar = mejorMs(rondas, [&] {
        QList<VexoItem> copia = items;
        ordenarItems(copia);
    });
    std::printf("Leer la respuesta (CPU)\n");
    std::printf("  %-42s %8.1f ms\n", "JSON con QJsonDocument (base)", soloJson);
    std::printf("  %-42s %8.1f ms   (%.2f x la base)\n", "lectura general a elementos", general, general / soloJson);
    std::printf("  %-42s %8.1f ms   (%.2f x la base)\n", "lectura del listado a elementos", leer, leer / soloJson);
    std::printf("  %-42s %8.1f ms\n", "ordenar los 100.000", ordenar);

    // 2. From the reply's arrival to the first frame showing the folder.
    Banco b(tamano);
    std::pair<double, double> conCien{1e18, 1e18}, conCienMil{1e18, 1e18};
    double pausaCien = 1e18, pausaCienMil = 1e18;
    for (int k = 0; k < rondas; ++k) {
        conCien = std::min(conCien, b.abrir(cien));
        pausaCien = std::min(pausaCien, b.pausa / 1e6);
        conCienMil = std::min(conCienMil, b.abrir(cienMil));
        pausaCienMil = std::min(pausaCienMil, b.pausa / 1e6);
    }
    // The same 100,000 items read on the window's own thread, as every listing once was.
    const qsizetype enHilo = Api::i().listadoEnHiloDesde;
    Api::i().listadoEnHiloDesde = std::numeric_limits<qsizetype>::max();
    std::pair<double, double> sinHilo{1e18, 1e18};
    double pausaSinHilo = 1e18;
    for (int k = 0; k < rondas; ++k) {
        sinHilo = std::min(sinHilo, b.abrir(cienMil));
        pausaSinHilo = std::min(pausaSinHilo, b.pausa / 1e6);
    }
    Api::i().listadoEnHiloDesde = enHilo;
    // The clock only: a big folder is read on a worker thread, which the window
    // thread's CPU time does not see.
    std::printf("\nDe la llegada de la respuesta al primer cuadro que muestra la carpeta (reloj), y el mayor tramo "
                "en que la ventana no dibujó\n");
    std::printf("  %-42s %8.1f ms   sin dibujar %6.1f ms\n", "100 elementos (base)", conCien.first, pausaCien);
    std::printf("  %-42s %8.1f ms   sin dibujar %6.1f ms   (%.1f x la base)\n", "100.000 elementos", conCienMil.first,
                pausaCienMil, conCienMil.first / conCien.first);
    std::printf("  %-42s %8.1f ms   sin dibujar %6.1f ms\n", "100.000, leídos en el hilo de la ventana",
                sinHilo.first, pausaSinHilo);

    // 3. Scrolling the grid, then the list, with the 100,000 items shown.
    const auto [saltosCuadricula, seguidosCuadricula] = desplazar(b, pasos, 300, 40);
    b.estado->alternarVista();
    QCoreApplication::processEvents();
    const auto [saltosLista, seguidosLista] = desplazar(b, pasos, 300, 40);
    std::printf("\nDesplazar 100.000 elementos de arriba abajo (cada cuadro una pantalla nueva), luego 40 u por cuadro\n");
    imprimirCuadros("cuadrícula, de arriba abajo", saltosCuadricula);
    imprimirCuadros("cuadrícula, 40 u por cuadro", seguidosCuadricula);
    imprimirCuadros("lista, de arriba abajo", saltosLista);
    imprimirCuadros("lista, 40 u por cuadro", seguidosLista);

    if (args.contains(QLatin1String("--sin-memoria")))
        return 0;
    // 4. Memory held for the listing, each size in a fresh process.
    std::printf("\nMemoria de la carpeta mostrada (RSS frente a la misma pantalla con una carpeta vacía)\n");
    for (const int n : {100, 10000, 100000}) {
        QProcess hijo;
        hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        hijo.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--memoria"), QString::number(n), QStringLiteral("--ancho"),
                    QString::number(tamano.width())});
        hijo.waitForFinished(600000);
        const QList<QByteArray> cifras = hijo.readAllStandardOutput().trimmed().split(' ');
        if (hijo.exitCode() != 0 || cifras.size() != 2) {
            std::printf("  %7d elementos: falló la medida\n", n);
            continue;
        }
        const double retenida = cifras.at(0).toDouble(), pico = cifras.at(1).toDouble();
        std::printf("  %7d elementos: retenida %8.2f MiB (%6.0f B por elemento)   pico al leer %8.2f MiB\n", n,
                    retenida / 1048576.0, retenida / n, pico / 1048576.0);
    }
    return 0;
}
