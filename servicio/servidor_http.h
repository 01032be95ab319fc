// The HTTP server of vexo-servicio: httplib's request handling behind the
// service's own accept loop, so that slow or stalled clients cannot hold the
// workers that everyone else needs.
//
// One thread polls every connection that has no complete request head yet. It
// reads heads into memory (at most kCabeceraMaxima bytes, else 431) and drops
// a connection whose head is not complete `cabecera` after it was accepted, or
// after its first byte on a kept-alive connection (which may sit idle for
// `inactiva` before that). A body of at most kCuerpoPrevio bytes is taken
// there too, within `graciaCuerpo`. Only then does a connection reach one of
// the fixed workers, which hands it to httplib: routing, the checks made from
// the headers before a larger body is read, and the handlers. A larger body
// must keep a minimum average pace (`graciaCuerpo`, then `ritmoMinimo` bytes
// per second), so N bytes take at most gracia + N / ritmo. After the
// reply the connection goes back to the polling thread for its next request,
// or is closed: a body left unread is discarded for a short while first, so
// the client still gets the reply sent before it (a 401 or 413).
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

class ServidorHttp : public httplib::Server {
 public:
  using Reloj = std::chrono::steady_clock;

  struct Plazos {
    std::chrono::milliseconds cabecera{10000};
    std::chrono::milliseconds inactiva{5000};
    std::chrono::milliseconds graciaCuerpo{10000};
    size_t ritmoMinimo = 8 * 1024;  // bytes per second, on average
  };

  static constexpr size_t kCabeceraMaxima = 64 * 1024;
  static constexpr size_t kCuerpoPrevio = 16 * 1024;
  static constexpr size_t kConexionesMaximas = 500;

  ServidorHttp();
  ~ServidorHttp() override;

  // Serves on the socket bound by bind_to_port / bind_to_any_port until
  // detener(); false when nothing was bound.
  bool servir();
  // Stops the loop; requests in flight end at their next wait.
  void detener();

  Plazos plazos;

  // Where a request's head ends (just past its blank line), or nullopt when
  // it is not complete in `datos`.
  static std::optional<size_t> finDeCabecera(std::string_view datos);
  // The body length a head announces: 0 without Content-Length or
  // Transfer-Encoding, nullopt when it cannot be known (chunked, malformed or
  // contradicting lengths).
  static std::optional<uint64_t> largoDeCuerpo(std::string_view cabecera);
  // How many bytes of a connection must have come before a worker takes it:
  // the head, and a body of at most kCuerpoPrevio bytes; nullopt while the
  // head is not complete.
  static std::optional<size_t> listoCon(std::string_view datos);

 private:
  struct Conexion {
    int fd = -1;
    std::string datos;      // read and not yet handed to httplib
    Reloj::time_point plazo;
    bool reusada = false;   // waits for a request after an earlier reply
    bool cerrando = false;  // reply sent; what still comes is discarded
    bool enCuerpo = false;  // head complete, a small body still coming
    size_t pedidos = 0;
  };

  void atender(Conexion c);
  void devolver(Conexion c);
  void cerrar(Conexion& c);
  void despertar();

  int despertar_ = -1;  // eventfd: connections came back to the loop
  int parada_ = -1;     // eventfd: written once, when stopping; never read
  std::atomic<bool> parar_{false};
  std::atomic<size_t> abiertas_{0};
  std::mutex mutexDevueltas_;
  std::deque<Conexion> devueltas_;
};

}  // namespace vexo
