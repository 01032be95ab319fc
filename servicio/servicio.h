// The HTTP service: storage folders, the server and the wiring of every route.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "db.h"
#include "freno_ingreso.h"
#include "http.h"
#include "personas.h"
#include "servidor_http.h"

namespace vexo {

class Servicio;
struct Item;

// What an authenticated handler gets: the request, the reply and who is asking.
struct Ctx {
  Servicio& s;
  const httplib::Request& req;
  httplib::Response& res;
  Persona yo;
  std::string token;

  Db& db();
  void json(const vexo::json& valor, int estado = 200) { responderJson(res, valor, estado); }
  void ok() { json(vexo::json{{"ok", true}}); }
};

class Servicio {
 public:
  // Opens (and creates when missing) the data folder: vexo.db, blobs/, buzon/ and the signing secret.
  explicit Servicio(std::filesystem::path datos);
  ~Servicio();

  Db& db() { return *db_; }
  const std::filesystem::path& datos() const { return datos_; }
  std::filesystem::path carpetaBlobs() const { return datos_ / "blobs"; }
  std::filesystem::path buzon() const { return datos_ / "buzon"; }

  // Binds 127.0.0.1:puerto (0: any free port); returns the port, or -1.
  int escuchar(int puerto);
  void servir();  // blocks until detener()
  void detener();

  // "http://127.0.0.1:PORT", the origin of every address the service hands out.
  std::string base() const;

  // Signed, short-lived address of a file's content.
  std::string enlaceDescarga(const Item& item, bool ver, int64_t validez = 300) const;
  bool firmaValida(const Item& item, int64_t exp, const std::string& firma) const;

  using Manejador = std::function<void(Ctx&)>;
  // Routes under /api that need a signed-in person. The handler runs with the database locked.
  void get(const std::string& patron, Manejador m);
  void post(const std::string& patron, Manejador m);
  void patch(const std::string& patron, Manejador m);
  void del(const std::string& patron, Manejador m);

  httplib::Server& servidor() { return servidor_; }

  // Runs `f`, turning ErrorHttp and other failures into JSON error replies.
  static void responder(httplib::Response& res, const std::function<void()>& f);

  std::optional<Persona> autenticar(const httplib::Request& req, std::string* token = nullptr);

 private:
  httplib::Server::Handler envolver(Manejador m);
  bool antesDelCuerpo(const httplib::Request& req, httplib::Response& res);
  void registrar();
  void rutasAuth();
  void rutasArchivos();
  void rutasSubida();
  void rutasDescargas();
  void rutasBloqueos();
  void rutasAreas();
  void rutasCuenta();
  void rutasIa();

  std::filesystem::path datos_;
  std::unique_ptr<Db> db_;
  std::string secreto_;
  FrenoIngreso freno_;  // failed password sign-ins
  int puerto_ = 0;
  ServidorHttp servidor_;
};

}  // namespace vexo
