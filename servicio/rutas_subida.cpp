// Uploads: the multipart body is streamed to a temporary file and renamed into
// the blob folder, so a large file never sits in memory.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <limits>

#include "auth.h"
#include "indice_ia.h"
#include "items.h"
#include "servicio.h"

namespace fs = std::filesystem;

namespace vexo {

namespace {

constexpr const char* kSinEspacio = "No tiene espacio suficiente en su plan.";
// Each form field other than the file part is capped at this many bytes; a longer field makes the
// body reader return false, and the upload ends with a 400.
constexpr size_t kMaxCampo = 4096;

// Owns a randomly named ".parte" file under the given folder; the destructor closes it and deletes
// it unless moverA succeeded, so any throw before the move leaves no partial file behind.
class ArchivoTemporal {
 public:
  explicit ArchivoTemporal(const fs::path& carpeta) : ruta_(carpeta / (aleatorio(18) + ".parte")) {}
  ~ArchivoTemporal() {
    if (f_) std::fclose(f_);
    if (!movido_) {
      std::error_code ec;
      fs::remove(ruta_, ec);
    }
  }
  ArchivoTemporal(const ArchivoTemporal&) = delete;
  ArchivoTemporal& operator=(const ArchivoTemporal&) = delete;

  bool abrir() {
    f_ = std::fopen(ruta_.c_str(), "wb");
    return f_ != nullptr;
  }
  bool abierto() const { return f_ != nullptr; }
  bool escribir(const char* datos, size_t n) { return std::fwrite(datos, 1, n, f_) == n; }
  // Call only after a successful abrir. The data is flushed and fsynced before closing so it is on
  // disk before the rename, and fclose runs even when the flush failed.
  bool cerrar() {
    bool ok = std::fflush(f_) == 0 && ::fsync(::fileno(f_)) == 0;
    ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    return ok;
  }
  // fs::rename throws on failure before movido_ is set, so the destructor still removes the
  // temporary file.
  void moverA(const fs::path& destino) {
    fs::rename(ruta_, destino);
    movido_ = true;
  }

 private:
  fs::path ruta_;
  std::FILE* f_ = nullptr;
  bool movido_ = false;
};

// Reads the rest of the body through handlers that accept everything, so the body is consumed
// before the error reply.
void descartar(const httplib::Request& req, const httplib::ContentReader& leer) {
  if (req.is_multipart_form_data())
    leer([](const httplib::MultipartFormData&) { return true; }, [](const char*, size_t) { return true; });
  else
    leer([](const char*, size_t) { return true; });
}

// For example "a/b/c.txt" gives "c.txt", and "a/" gives an empty name; only '/' is treated as a
// separator.
std::string nombreDeParte(const std::string& nombre) {
  // Some senders put a whole path in the part's file name: keep its last component.
  const auto corte = nombre.find_last_of('/');
  return corte == std::string::npos ? nombre : nombre.substr(corte + 1);
}

}  // namespace

void Servicio::rutasSubida() {
  servidor_.Post("/api/files/upload", [this](const httplib::Request& req, httplib::Response& res,
                                             const httplib::ContentReader& leer) {
    responder(res, [&] {
      std::optional<Persona> yo;
      {
        // The lock covers only authentication; it is released before the body streams, so a slow
        // upload does not hold the database.
        auto candado = db_->bloquear();
        yo = autenticar(req);
      }
      if (!yo) {
        descartar(req, leer);
        throw ErrorHttp(401, "No autenticado.");
      }
      if (!req.is_multipart_form_data()) {
        descartar(req, leer);
        throw ErrorHttp(400, "Envíe el archivo como multipart/form-data.");
      }

      Campos f;
      std::string parte;
      bool enArchivo = false, hayArchivo = false, excedido = false, fallaDisco = false;
      std::string nombre;
      int64_t recibidos = 0;
      // Stays at the maximum until the file part's header computes the real limit.
      int64_t limite = std::numeric_limits<int64_t>::max();
      std::optional<ErrorHttp> errorTemprano;
      ArchivoTemporal temporal(carpetaBlobs() / "tmp");

      // Where the file goes is known from the fields sent before it; knowing it
      // early lets an upload over the plan's space be dropped instead of stored.
      auto limiteDe = [&]() -> int64_t {
        auto candado = db_->bloquear();
        try {
          const Destino d =
              destino(*db_, *yo, ambitoDe(campo(f, "ambito")), campo(f, "carpeta_id"), "No puede subir aquí.");
          const auto dueno = personaPorId(*db_, d.dueno);
          return dueno ? dueno->cuota - espacioUsado(*db_, d.dueno) : 0;
        } catch (const ErrorHttp& e) {
          errorTemprano = e;
          return -1;
        }
      };

      const bool leido = leer(
          [&](const httplib::MultipartFormData& cabecera) {
            parte = cabecera.name;
            enArchivo = false;
            // Only the first "file" part is streamed. A repeated field name is cleared, so its
            // last occurrence wins.
            if (cabecera.name == "file" && !hayArchivo) {
              hayArchivo = enArchivo = true;
              nombre = decodificarNombreMultipart(nombreDeParte(cabecera.filename));
              if (!temporal.abrir()) fallaDisco = true;
              limite = limiteDe();
            } else if (cabecera.name != "file") {
              f[parte].clear();
            }
            return true;
          },
          [&](const char* datos, size_t n) {
            if (!enArchivo) {
              if (parte == "file") return true;  // a second file part is ignored
              auto& valor = f[parte];
              if (valor.size() + n > kMaxCampo) return false;
              valor.append(datos, n);
              return true;
            }
            // Bytes are still counted and read after the limit is passed or the disk fails, so the
            // body is drained instead of aborting the stream. The final check then sees the full
            // size.
            recibidos += static_cast<int64_t>(n);
            if (excedido || fallaDisco) return true;
            // With a limit of 100, a 60-byte chunk is written, and the next 60-byte chunk brings
            // the total to 120 and sets excedido.
            if (recibidos > limite) {
              excedido = true;
              return true;
            }
            if (!temporal.escribir(datos, n)) fallaDisco = true;
            return true;
          });
      if (!leido) throw ErrorHttp(400, "No se pudo recibir el archivo.");
      if (!hayArchivo) throw ErrorHttp(400, "Falta el archivo.");
      // When abrir failed, fallaDisco short-circuits the check, so cerrar never runs on a null
      // stream.
      if (fallaDisco || !temporal.cerrar()) throw ErrorHttp(500, "No se pudo guardar el archivo.");

      // This lock is held until the item exists; destination and space are checked again because
      // other requests could change them while the body streamed unlocked.
      auto candado = db_->bloquear();
      const Destino d =
          destino(*db_, *yo, ambitoDe(campo(f, "ambito")), campo(f, "carpeta_id"), "No puede subir aquí.");
      if (errorTemprano) throw *errorTemprano;
      const std::string nombreFinal = nombreSubido(nombre);
      const auto dueno = personaPorId(*db_, d.dueno);
      if (excedido || !dueno || espacioUsado(*db_, d.dueno) + recibidos > dueno->cuota)
        throw ErrorHttp(413, kSinEspacio);

      // The blob is moved into place before the item is created; if creating, indexing or replying
      // throws, the blob is deleted and the error goes on to responder.
      const std::string blob = aleatorio(18);
      temporal.moverA(carpetaBlobs() / blob);
      try {
        const int64_t id = crearItem(*db_, d, false, nombreFinal, recibidos, blob, ahora());
        indexarIa(*db_, carpetaBlobs(), id);
        responderJson(res, json{{"id", std::to_string(id)}});
      } catch (...) {
        std::error_code ec;
        fs::remove(carpetaBlobs() / blob, ec);
        throw;
      }
    });
  });
}

}  // namespace vexo
