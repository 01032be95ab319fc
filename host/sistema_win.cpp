// Sistema on Windows, over the Qt-free layer in platform/win: the parent's
// console, COM as a single-threaded apartment for the main thread (Qt's
// drag-and-drop and dialogs join it), and the title bar dark or light as the
// registry's app mode says, again each time that value changes. Per-monitor DPI
// needs nothing here: the manifest declares PerMonitorV2 and Qt scales the
// window's logical size and position to each monitor.

#include "sistema.h"

#include "com.h"
#include "consola.h"
#include "tema.h"

#include <QWinEventNotifier>
#include <QWindow>

#include <memory>

namespace {
std::unique_ptr<vexo::win::ComDelHilo> gCom;
std::unique_ptr<vexo::win::VigilanteTema> gVigilante;
}

Sistema::Sistema()
{
    vexo::win::engancharConsola();
    gCom = std::make_unique<vexo::win::ComDelHilo>();
}

Sistema::~Sistema()
{
    gVigilante.reset();
    gCom.reset();
}

void Sistema::ventanaCreada(QWindow *ventana)
{
    const HWND hwnd = reinterpret_cast<HWND>(ventana->winId());
    vexo::win::aplicarTemaBarra(hwnd);
    gVigilante = std::make_unique<vexo::win::VigilanteTema>();
    if (!gVigilante->evento())
        return;
    auto *aviso = new QWinEventNotifier(gVigilante->evento(), ventana);
    QObject::connect(aviso, &QWinEventNotifier::activated, ventana, [hwnd] {
        vexo::win::aplicarTemaBarra(hwnd);
        gVigilante->rearmar();
    });
}
