// Shows one screen of the program in a real window against vexo-servicio with
// its demo data on a free port, for tests that look at the window from outside
// (the screen-reader check). "ingreso" shows the sign-in screen; "archivos"
// signs in as the demo person and shows the files screen ("lista" after the
// width: in its list view; "oscuro": in the dark theme; "panel": with the
// sync panel open; "sync": with the folder sync on). Prints "LISTO" once
// the screen has settled, then runs until it is ended.

#include "esperar.h"
#include "servicio_local.h"
#include "service/api.h"
#include "shell/apariencia.h"
#include "shell/inicio_page.h"
#include "shell/registro.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <cstdio>

namespace {
// By object name through the visual tree (delegates have no QObject parent).
QObject *buscar(QQuickItem *item, const QString &nombre)
{
    if (!item)
        return nullptr;
    if (item->objectName() == nombre)
        return item;
    if (QObject *o = item->findChild<QObject *>(nombre))
        return o;
    for (QQuickItem *hijo : item->childItems()) {
        if (QObject *o = buscar(hijo, nombre))
            return o;
    }
    return nullptr;
}
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString pantalla = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("ingreso");
    const int ancho = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000;
    QStringList extra;
    for (int k = 3; k < argc; ++k)
        extra << QString::fromLocal8Bit(argv[k]);
    const bool lista = extra.contains(QStringLiteral("lista"));
    // For looking at it: the dark theme, the sync panel open.
    Apariencia::i().setOscuro(extra.contains(QStringLiteral("oscuro")));

    ServicioLocal servicio(QStringLiteral(VEXO_SERVICIO_BIN));
    if (servicio.base().isEmpty()) {
        std::fprintf(stderr, "vexo-servicio no arrancó\n");
        return 1;
    }
    Api::instalar(new Api(servicio.base(), std::make_shared<AlmacenMemoria>()));
    Api::i().alExpirar = sesionExpirada;
    const bool sesion = pantalla == QLatin1String("archivos");
    if (sesion) {
        try {
            esperar(Api::i().login(QStringLiteral("ana@vexo.test"), QStringLiteral("vexo-demo-1")));
            // "sync": the folder sync on, as the files screen finds it.
            if (extra.contains(QStringLiteral("sync")))
                esperar(Api::i().guardarPref(QStringLiteral("sync"), QStringLiteral("1")));
        } catch (...) {
            std::fprintf(stderr, "no se pudo entrar\n");
            return 1;
        }
    }

    QQuickView vista;
    registrarVexo(vista.engine());
    vista.setTitle(QStringLiteral("Vexo"));
    vista.setResizeMode(QQuickView::SizeRootObjectToView);
    vista.resize(ancho, 720);
    vista.setInitialProperties({{QStringLiteral("sesion"), sesion}});
    vista.setSource(QUrl(QStringLiteral("qrc:/Vexo/VexoApp.qml")));
    if (vista.status() != QQuickView::Ready) {
        for (const QQmlError &e : vista.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    vista.show();
    if (lista) {
        // The files screen in its list view, switched as the person would.
        QTimer::singleShot(1200, [&vista] {
            if (QObject *boton = buscar(vista.rootObject(), QStringLiteral("botonVista")))
                QMetaObject::invokeMethod(boton, "clicked");
        });
    }
    if (extra.contains(QStringLiteral("panel"))) {
        QTimer::singleShot(1200, [&vista] {
            if (QObject *chip = buscar(vista.rootObject(), QStringLiteral("ChipSync")))
                QMetaObject::invokeMethod(chip, "clicked");
        });
    }
    // Long enough for the first listing and the entrance animations.
    QTimer::singleShot(2500, [] {
        std::printf("LISTO\n");
        std::fflush(stdout);
    });
    return app.exec();
}
