// vexo-servicio [--datos DIR] [--puerto N] [--demo]
// vexo-servicio [--datos DIR] compartir DE_CORREO PARA_CORREO ITEM_ID
// vexo-servicio [--datos DIR] cuota CORREO BYTES
// vexo-servicio [--datos DIR] persona CORREO NOMBRE [EMPRESA] [--gestionar]
// vexo-servicio [--datos DIR] [--demo] publicar COMPILACION VERSION INSTALADOR [--base URL]
// vexo-servicio [--datos DIR] [--demo] clave-publica
#include <pthread.h>
#include <sodium.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "actualizaciones.h"
#include "comandos.h"
#include "demo.h"
#include "servicio.h"

namespace {

constexpr const char* kAyuda =
    "Uso:\n"
    "  vexo-servicio [--datos DIR] [--puerto N] [--demo]\n"
    "  vexo-servicio [--datos DIR] compartir DE_CORREO PARA_CORREO ITEM_ID\n"
    "  vexo-servicio [--datos DIR] cuota CORREO BYTES\n"
    "  vexo-servicio [--datos DIR] persona CORREO NOMBRE [EMPRESA] [--gestionar]\n"
    "  vexo-servicio [--datos DIR] [--demo] publicar COMPILACION VERSION INSTALADOR [--base URL]\n"
    "  vexo-servicio [--datos DIR] [--demo] clave-publica\n"
    "\n"
    "  --datos DIR   carpeta de datos (vexo.db, blobs/, buzon/)\n"
    "                por omisión $XDG_DATA_HOME/vexo-servicio o ~/.local/share/vexo-servicio\n"
    "  --puerto N    puerto en 127.0.0.1 (por omisión 8750; 0 elige uno libre)\n"
    "  --demo        crea las cuentas y archivos de demostración si faltan, y usa la\n"
    "                clave de demostración para firmar actualizaciones si no hay otra\n"
    "  publicar      copia el instalador a descargas/ y firma version.json con la clave\n"
    "                de la carpeta de datos; --base es la dirección que usan los clientes\n"
    "                (por omisión http://127.0.0.1:8750)\n";

// A non-empty XDG_DATA_HOME wins; otherwise HOME is used, or the current directory when HOME is
// unset or empty.
std::filesystem::path carpetaPorOmision() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "vexo-servicio";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "vexo-servicio";
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path datos = carpetaPorOmision();
  int puerto = 8750;
  bool demo = false;
  std::vector<std::string> orden;
  // Options count only before the command word; once a command is seen, every later argument goes
  // to it unchanged, so "--datos /d cuota a@b 100" gives orden = {cuota, a@b, 100}.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!orden.empty()) {
      orden.push_back(arg);
    } else if (arg == "--datos" && i + 1 < argc) {
      datos = argv[++i];
    } else if (arg == "--puerto" && i + 1 < argc) {
      char* fin = nullptr;
      const long valor = std::strtol(argv[++i], &fin, 10);
      // *fin is non-zero when text follows the digits, so "80x" is rejected as well as values
      // outside 0 to 65535.
      if (*fin || valor < 0 || valor > 65535) {
        std::cerr << "vexo-servicio: puerto no válido\n";
        return 2;
      }
      puerto = static_cast<int>(valor);
    } else if (arg == "--demo") {
      demo = true;
    } else if (arg == "--ayuda" || arg == "--help" || arg == "-h") {
      std::cout << kAyuda;
      return 0;
    } else if (vexo::esComando(arg)) {
      orden.push_back(arg);
    } else {
      std::cerr << "vexo-servicio: argumento desconocido: " << arg << "\n" << kAyuda;
      return 2;
    }
  }
  // libsodium must be initialised before any of its functions run; a negative result means it
  // could not be.
  if (sodium_init() < 0) {
    std::cerr << "vexo-servicio: no se pudo iniciar libsodium\n";
    return 1;
  }

  // SIGINT and SIGTERM stop the server cleanly; they are taken by one thread.
  sigset_t senales;
  sigemptyset(&senales);
  sigaddset(&senales, SIGINT);
  sigaddset(&senales, SIGTERM);
  // The mask is set in the main thread before any other thread exists, so every thread started
  // later inherits it and only the watcher's sigwait takes these signals.
  pthread_sigmask(SIG_BLOCK, &senales, nullptr);
  // Without this, writing to a socket the client already closed would end the whole process.
  std::signal(SIGPIPE, SIG_IGN);

  try {
    vexo::Servicio servicio(datos);
    // Runs before any command, so publicar and clave-publica given with --demo can use the demo
    // key.
    if (demo) vexo::asegurarClaveDemo(servicio.datos());
    // A command does its work and returns its own exit code without ever listening.
    if (!orden.empty()) return vexo::ejecutarComando(servicio, orden);
    if (demo) vexo::prepararDemo(servicio);

    // The result is the port actually bound, which differs from puerto when 0 asked for a free
    // one.
    const int elegido = servicio.escuchar(puerto);
    if (elegido <= 0) {
      std::cerr << "vexo-servicio: no se pudo escuchar en 127.0.0.1:" << puerto << "\n";
      return 1;
    }
    std::cout << "escuchando en " << servicio.base() << std::endl;
    if (demo) std::cout << vexo::cuentasDemo() << std::flush;

    // Blocks until SIGINT or SIGTERM arrives, then asks the server to stop so servir returns.
    std::thread vigia([&] {
      int senal = 0;
      sigwait(&senales, &senal);
      servicio.detener();
    });
    servicio.servir();
    // The server may also stop for another reason: wake the watcher so it can end.
    pthread_kill(vigia.native_handle(), SIGTERM);
    vigia.join();
  } catch (const std::exception& e) {
    std::cerr << "vexo-servicio: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
