#include "servicio.h"

#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <system_error>

#include "auth.h"
#include "items.h"

namespace fs = std::filesystem;

namespace vexo {

Db& Ctx::db() { return s.db(); }

namespace {

// The signing secret of download addresses, kept in the data folder so
// addresses stay valid across restarts.
std::string leerSecreto(const fs::path& ruta) {
  std::string secreto;
  if (std::ifstream f{ruta, std::ios::binary}) {
    secreto.assign(std::istreambuf_iterator<char>(f), {});
    if (secreto.size() >= 32) return secreto;
  }
  secreto = sha256(aleatorio(32));
  const fs::path temporal = ruta.string() + ".tmp";
  {
    std::ofstream f{temporal, std::ios::binary | std::ios::trunc};
    f.write(secreto.data(), static_cast<std::streamsize>(secreto.size()));
    if (!f) throw std::runtime_error("no se pudo escribir " + temporal.string());
  }
  ::chmod(temporal.c_str(), 0600);
  fs::rename(temporal, ruta);
  return secreto;
}

}  // namespace

Servicio::Servicio(fs::path datos) : datos_(std::move(datos)) {
  fs::create_directories(datos_);
  fs::create_directories(carpetaBlobs() / "tmp");
  fs::create_directories(buzon());
  ::chmod(datos_.c_str(), 0700);
  db_ = std::make_unique<Db>((datos_ / "vexo.db").string());
  secreto_ = leerSecreto(datos_ / "secreto");
  registrar();
}

Servicio::~Servicio() = default;

std::string Servicio::base() const { return "http://127.0.0.1:" + std::to_string(puerto_); }

int Servicio::escuchar(int puerto) {
  if (puerto == 0) {
    puerto_ = servidor_.bind_to_any_port("127.0.0.1");
  } else {
    puerto_ = servidor_.bind_to_port("127.0.0.1", puerto) ? puerto : -1;
  }
  return puerto_;
}

void Servicio::servir() { servidor_.servir(); }

void Servicio::detener() { servidor_.detener(); }

// The signed text names the item by its id and by its own random preview key,
// so a signature can only ever open the item it was made for.
static std::string textoFirmado(const Item& item, int64_t exp) {
  return std::to_string(item.id) + ":" + item.preview + ":" + std::to_string(exp);
}

std::string Servicio::enlaceDescarga(const Item& item, bool ver, int64_t validez) const {
  const int64_t exp = ahora() + validez;
  const std::string firma = hmacHex(secreto_, textoFirmado(item, exp));
  std::string enlace =
      base() + "/descargas/" + std::to_string(item.id) + "?exp=" + std::to_string(exp) + "&firma=" + firma;
  if (ver) enlace += "&ver=1";
  return enlace;
}

bool Servicio::firmaValida(const Item& item, int64_t exp, const std::string& firma) const {
  if (exp < ahora()) return false;
  return iguales(hmacHex(secreto_, textoFirmado(item, exp)), firma);
}

void Servicio::responder(httplib::Response& res, const std::function<void()>& f) {
  try {
    f();
  } catch (const ErrorHttp& e) {
    responderError(res, e.estado, e.what());
  } catch (const std::exception& e) {
    std::cerr << "vexo-servicio: error interno: " << e.what() << std::endl;
    responderError(res, 500, "Error interno del servidor.");
  }
}

std::optional<Persona> Servicio::autenticar(const httplib::Request& req, std::string* token) {
  const std::string cabecera = req.get_header_value("Authorization");
  if (cabecera.size() <= 7 || strncasecmp(cabecera.c_str(), "Bearer ", 7) != 0) return std::nullopt;
  const std::string valor = recortar(cabecera.substr(7));
  if (valor.empty()) return std::nullopt;
  auto persona = personaDeToken(*db_, valor);
  if (persona && token) *token = valor;
  return persona;
}

httplib::Server::Handler Servicio::envolver(Manejador m) {
  return [this, m = std::move(m)](const httplib::Request& req, httplib::Response& res) {
    responder(res, [&] {
      auto candado = db_->bloquear();
      std::string token;
      auto yo = autenticar(req, &token);
      if (!yo) throw ErrorHttp(401, "No autenticado.");
      Ctx ctx{*this, req, res, *yo, token};
      m(ctx);
    });
  };
}

// Runs before a request's body is read: a body is only read for someone
// signed in (where the route needs it) and only up to what its route takes.
// Uploads stream to disk and check their sender themselves.
bool Servicio::antesDelCuerpo(const httplib::Request& req, httplib::Response& res) {
  static constexpr int64_t kCuerpoMaximo = 1024 * 1024;
  // What the sign-in routes take is small; keeping it so means a stranger's
  // body is always one the server takes whole before a worker sees it.
  static constexpr int64_t kCuerpoPublico = ServidorHttp::kCuerpoPrevio;
  if (req.path == "/api/files/upload") return true;
  const bool troceado = req.has_header("Transfer-Encoding");
  const auto largo = idDeTexto(req.get_header_value("Content-Length"));
  if (!troceado && largo == 0) return true;
  auto rechazar = [&](int estado, const char* mensaje) {
    responderError(res, estado, mensaje);
    res.set_header("Connection", "close");
    return false;
  };
  const bool publica = req.path.rfind("/api/", 0) != 0 || req.path == "/api/auth/login" || req.path == "/api/app/token";
  if (!publica) {
    auto candado = db_->bloquear();
    if (!autenticar(req)) return rechazar(401, "No autenticado.");
  }
  if (troceado) return rechazar(411, "Indique el largo de la solicitud.");
  if (!largo || *largo > (publica ? kCuerpoPublico : kCuerpoMaximo))
    return rechazar(413, "La solicitud es demasiado grande.");
  return true;
}

void Servicio::get(const std::string& patron, Manejador m) { servidor_.Get(patron, envolver(std::move(m))); }
void Servicio::post(const std::string& patron, Manejador m) { servidor_.Post(patron, envolver(std::move(m))); }
void Servicio::patch(const std::string& patron, Manejador m) { servidor_.Patch(patron, envolver(std::move(m))); }
void Servicio::del(const std::string& patron, Manejador m) { servidor_.Delete(patron, envolver(std::move(m))); }

void Servicio::registrar() {
  servidor_.set_keep_alive_max_count(100);
  // Small replies on a kept-alive connection would otherwise wait for the
  // delayed ACK (about 40 ms each).
  servidor_.set_tcp_nodelay(true);
  servidor_.set_read_timeout(30);
  servidor_.set_write_timeout(30);
  // A request with neither Content-Length nor Transfer-Encoding has no body
  // (RFC 9112, 6.3); the server library would instead read until the client
  // closes, and answer 400 when it does not. The request object is the
  // library's own non-const one, handed over as const.
  servidor_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding"))
      const_cast<httplib::Request&>(req).headers.emplace("Content-Length", "0");
    return antesDelCuerpo(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                     : httplib::Server::HandlerResponse::Handled;
  });

  // Replies that no route produced: unknown addresses, and anything left without a body.
  servidor_.set_error_handler(
      httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 404 && req.path.rfind("/api/", 0) == 0) {
          auto candado = db_->bloquear();
          if (!autenticar(req)) {
            responderError(res, 401, "No autenticado.");
            return httplib::Server::HandlerResponse::Handled;
          }
        }
        switch (res.status) {
          case 404:
            responderError(res, 404, "No encontrado.");
            break;
          case 400:
            responderError(res, 400, "Solicitud no válida.");
            break;
          case 413:
            responderError(res, 413, "La solicitud es demasiado grande.");
            break;
          default:
            responderError(res, res.status, "Error del servidor.");
        }
        return httplib::Server::HandlerResponse::Handled;
      }));
  servidor_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    responderError(res, 500, "Error interno del servidor.");
  });

  rutasAuth();
  rutasArchivos();
  rutasSubida();
  rutasDescargas();
  rutasBloqueos();
  rutasAreas();
  rutasCuenta();
  rutasIa();
}

}  // namespace vexo
