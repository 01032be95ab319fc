// vexo: the native host. One instance per user; the window is created hidden,
// the logic library data/app.so is started in it, and the window is shown once
// the first screen is ready unless "--oculta" appears in the command line.

#include "instancia.h"
#include "sistema.h"
#include "ventana.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QLibrary>
#include <cstdio>
#include <string>
#include <vector>

static const char kUso[] =
    "Uso: vexo [--oculta]\n"
    "     vexo --help | --version\n"
    "Cliente de escritorio de Vexo. Si ya está abierto, trae su ventana al frente.\n"
    "  --oculta    inicia sin mostrar la ventana\n"
    "  -h, --help  muestra este uso\n"
    "  --version   muestra la versión\n"
    "Más detalles en «man vexo».\n";

int main(int argc, char **argv)
{
    // On Windows the parent's console first, so the answers below are seen there.
    Sistema sistema;

    // Answered before any window or display is opened.
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--help" || a == "-h") {
            std::fputs(kUso, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("vexo %s\n", VEXO_VERSION_TEXT);
            return 0;
        }
    }

    std::string lineaDeOrdenes;
    for (int k = 0; k < argc; ++k) {
        if (k)
            lineaDeOrdenes += ' ';
        lineaDeOrdenes += argv[k];
    }
    const bool oculta = lineaDeOrdenes.find("--oculta") != std::string::npos;

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("vexo"));
    app.setApplicationDisplayName(QStringLiteral("Vexo"));
    app.setApplicationVersion(QStringLiteral(VEXO_VERSION_TEXT));
    app.setDesktopFileName(QStringLiteral("vexo"));

    Instancia instancia;
    if (!instancia.primera())
        return 0;

    const QString datos = QCoreApplication::applicationDirPath() + QStringLiteral("/data");
    // Read as PNG by name: a reader left to guess the format would first load
    // every image plugin installed.
    QImageReader icono(datos + QStringLiteral("/icon.png"), "png");
    icono.setAutoDetectImageFormat(false);
    app.setWindowIcon(QIcon(QPixmap::fromImage(icono.read())));

    Ventana ventana(oculta);
    if (!ventana.crear(QStringLiteral("Vexo"), QPoint(10, 10), QSize(1280, 720)))
        return 1;
    instancia.ventanaCreada(ventana.vista());
    sistema.ventanaCreada(ventana.vista());
    QObject::connect(&instancia, &Instancia::mostrarPedido, &ventana, &Ventana::traerAlFrente);

    QLibrary logica(datos + QStringLiteral("/app.so"));
    auto iniciar = reinterpret_cast<VexoIniciarFn>(logica.resolve("vexo_iniciar"));
    if (!iniciar) {
        std::fprintf(stderr, "vexo: %s\n", qPrintable(logica.errorString()));
        return 1;
    }
    std::vector<std::string> argumentos(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<char *> punteros;
    for (auto &a : argumentos)
        punteros.push_back(a.data());
    punteros.push_back(nullptr);
    if (iniciar(&ventana, int(argumentos.size()), punteros.data()) != 0)
        return 1;
    return app.exec();
}
