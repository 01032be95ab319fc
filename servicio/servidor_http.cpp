/*
 * Runs HTTP/1.1 connections for httplib's request processing. One polling thread accepts sockets
 * and reads each request head, plus its body when that is small, under deadlines, then hands the
 * connection to a thread pool. Workers run process_request over Flujo, which serves the buffered
 * bytes first and then reads the rest of the body from the socket at a minimum pace. Afterwards a
 * worker queues the connection in devueltas_ under a mutex and wakes the poller through the
 * despertar_ eventfd; kept-alive connections wait for their next request, and the others are
 * half-closed and drained for kEsperaCierre. detener sets parar_ and signals the parada_ eventfd,
 * which both the poll loop and workers blocked in esperarListo watch.
 */
#include "servidor_http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vexo {

namespace {

using namespace std::chrono_literals;
using Reloj = ServidorHttp::Reloj;

// How long a closed connection's unread rest is still taken and discarded, so
// the reply sent before it is not lost to a reset.
constexpr auto kEsperaCierre = 2s;

// Rounds up, so a deadline 0.3 ms away waits 1 ms instead of returning at once; a deadline already
// passed gives 0, and the result is clamped to one day so it fits an int.
int milisegundosHasta(Reloj::time_point limite) {
  const auto falta = std::chrono::ceil<std::chrono::milliseconds>(limite - Reloj::now()).count();
  return static_cast<int>(std::clamp<int64_t>(falta, 0, 24 * 3600 * 1000));
}

// Waits until `fd` is ready for `eventos` or `limite` passes; false on time
// out, on error and when the service stops (`parada` becomes readable).
bool esperarListo(int fd, short eventos, int parada, Reloj::time_point limite) {
  for (;;) {
    pollfd fds[2] = {{fd, eventos, 0}, {parada, POLLIN, 0}};
    const int r = ::poll(fds, 2, milisegundosHasta(limite));
    if (r < 0 && errno == EINTR) continue;
    // A return of 0 is a time out. Any event on parada means stop. POLLHUP and POLLERR count as
    // ready, so the recv or send that follows reports the condition.
    if (r <= 0 || fds[1].revents) return false;
    return (fds[0].revents & (eventos | POLLHUP | POLLERR)) != 0;
  }
}

// If the address cannot be read, ip and puerto are left untouched; a family other than IPv4 or
// IPv6 sets ip to empty.
void direccion(int fd, bool remota, std::string& ip, int& puerto) {
  sockaddr_storage dir{};
  socklen_t largo = sizeof dir;
  const int r = remota ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&dir), &largo)
                       : ::getsockname(fd, reinterpret_cast<sockaddr*>(&dir), &largo);
  if (r != 0) return;
  char texto[INET6_ADDRSTRLEN] = {};
  if (dir.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&dir);
    ::inet_ntop(AF_INET, &v4->sin_addr, texto, sizeof texto);
    puerto = ntohs(v4->sin_port);
  } else if (dir.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&dir);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, texto, sizeof texto);
    puerto = ntohs(v6->sin6_port);
  }
  ip = texto;
}

// A request as httplib reads it: the head from what the polling thread
// already took in, then the body from the socket at the minimum pace.
class Flujo final : public httplib::Stream {
 public:
  // datos holds everything the poller already received, and finCabecera is the offset where the
  // body starts within it.
  Flujo(int fd, std::string datos, size_t finCabecera, const ServidorHttp::Plazos& plazos, int parada,
        time_t escrituraS)
      : fd_(fd), datos_(std::move(datos)), fin_(finCabecera), plazos_(plazos), parada_(parada),
        escritura_(std::chrono::seconds(escrituraS)) {}

  bool is_readable() const override { return pos_ < datos_.size() || esperarCuerpo(); }
  bool is_writable() const override {
    return esperarListo(fd_, POLLOUT, parada_, Reloj::now() + escritura_);
  }

  ssize_t read(char* ptr, size_t size) override {
    // The pace clock starts the first time a read reaches the body.
    if (pos_ >= fin_ && !inicioCuerpo_) inicioCuerpo_ = Reloj::now();
    if (pos_ < datos_.size()) {
      const size_t n = std::min(size, datos_.size() - pos_);
      std::memcpy(ptr, datos_.data() + pos_, n);
      pos_ += n;
      return static_cast<ssize_t>(n);
    }
    // The socket is non-blocking, so a would-block or an interrupted recv waits again under the
    // same pace deadline.
    for (;;) {
      if (!esperarCuerpo()) return -1;
      const ssize_t n = ::recv(fd_, ptr, size, 0);
      if (n > 0) {
        delSocket_ += static_cast<size_t>(n);
        return n;
      }
      // The client closed its side, so atender closes the connection instead of reusing it.
      if (n == 0) {
        finDelCliente_ = true;
        return 0;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    // Temporary conditions report 0 bytes written instead of a failure.
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& puerto) const override { direccion(fd_, true, ip, puerto); }
  void get_local_ip_and_port(std::string& ip, int& puerto) const override { direccion(fd_, false, ip, puerto); }
  socket_t socket() const override { return fd_; }

  // Body bytes handed to httplib so far.
  size_t cuerpoLeido() const { return pos_ + delSocket_ - std::min(fin_, pos_ + delSocket_); }
  // Bytes received beyond what httplib consumed, such as the start of a pipelined next request.
  std::string sobrante() const { return datos_.substr(pos_); }
  bool finDelCliente() const { return finDelCliente_; }

 private:
  // The body keeps its pace while, `gracia` after it began, it has sent at
  // least `ritmo` bytes for every second since.
  bool esperarCuerpo() const {
    if (!inicioCuerpo_) inicioCuerpo_ = Reloj::now();
    // For example, with ritmoMinimo at 1000 bytes per second and 5000 body bytes read, the
    // deadline is the body start plus graciaCuerpo plus 5 s. max with 1 avoids a division by zero.
    const auto margen = std::chrono::milliseconds(cuerpoLeido() * 1000 / std::max<size_t>(plazos_.ritmoMinimo, 1));
    return esperarListo(fd_, POLLIN, parada_, *inicioCuerpo_ + plazos_.graciaCuerpo + margen);
  }

  int fd_;
  std::string datos_;
  size_t pos_ = 0;
  size_t fin_;
  size_t delSocket_ = 0;
  bool finDelCliente_ = false;
  // mutable because esperarCuerpo, a const method, starts the clock.
  mutable std::optional<Reloj::time_point> inicioCuerpo_;
  // A reference to the server's plazos; each Flujo lives only inside atender.
  const ServidorHttp::Plazos& plazos_;
  int parada_;
  std::chrono::seconds escritura_;
};

// A reply the polling thread writes itself, as far as the socket takes it at once.
void responderBreve(int fd, const char* estado, const char* mensaje) {
  // The JSON body is built by pasting mensaje between fixed text; callers pass fixed messages.
  const std::string cuerpo = std::string("{\"error\":\"") + mensaje + "\"}";
  const std::string texto = std::string("HTTP/1.1 ") + estado +
                            "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                            std::to_string(cuerpo.size()) + "\r\nConnection: close\r\n\r\n" + cuerpo;
  // MSG_DONTWAIT keeps the polling thread from blocking; whatever the socket does not take at once
  // is dropped, and a short send is never retried.
  [[maybe_unused]] const ssize_t n = ::send(fd, texto.data(), texto.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool igualesSinMayusculas(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view sinBlancos(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
  return t;
}

}  // namespace

ServidorHttp::ServidorHttp() {
  despertar_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  parada_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (despertar_ < 0 || parada_ < 0) throw std::runtime_error("no se pudo crear el aviso del servidor");
}

ServidorHttp::~ServidorHttp() {
  if (const socket_t escucha = svr_sock_.exchange(INVALID_SOCKET); escucha != INVALID_SOCKET) ::close(escucha);
  ::close(despertar_);
  ::close(parada_);
}

// Example: "GET / HTTP/1.1\r\n\r\n" has its first '\n' at index 15 and "\n\r\n" also at 15, so the
// head ends at 18, the whole text.
std::optional<size_t> ServidorHttp::finDeCabecera(std::string_view datos) {
  // httplib ends a head at the first line that is exactly CRLF; lines ending
  // in a bare LF are read (and skipped) as lines of their own.
  const size_t primera = datos.find('\n');
  if (primera == std::string_view::npos) return std::nullopt;
  const size_t blanca = datos.find("\n\r\n", primera);
  if (blanca == std::string_view::npos) return std::nullopt;
  return blanca + 3;
}

// Skips the request line and scans each header line. Transfer-Encoding, a Content-Length that is
// not 1 to 18 digits, or two differing lengths give nullopt; identical repeats are accepted and no
// length gives 0. Eighteen digits cannot overflow uint64.
std::optional<uint64_t> ServidorHttp::largoDeCuerpo(std::string_view cabecera) {
  std::optional<uint64_t> largo;
  size_t inicio = cabecera.find('\n');
  while (inicio != std::string_view::npos && inicio + 1 < cabecera.size()) {
    const size_t fin = cabecera.find('\n', inicio + 1);
    const std::string_view linea =
        cabecera.substr(inicio + 1, fin == std::string_view::npos ? std::string_view::npos : fin - inicio - 1);
    inicio = fin;
    const size_t dosPuntos = linea.find(':');
    if (dosPuntos == std::string_view::npos) continue;
    const std::string_view nombre = linea.substr(0, dosPuntos);
    if (igualesSinMayusculas(nombre, "Transfer-Encoding")) return std::nullopt;
    if (!igualesSinMayusculas(nombre, "Content-Length")) continue;
    // The right side also loses the '\r' that ends each CRLF line, so "Content-Length:  42\r"
    // yields 42.
    const std::string_view valor = sinBlancos(linea.substr(dosPuntos + 1));
    if (valor.empty() || valor.size() > 18) return std::nullopt;
    uint64_t n = 0;
    for (char c : valor) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (largo && *largo != n) return std::nullopt;
    largo = n;
  }
  return largo.value_or(0);
}

// Bytes the poller must hold before dispatching a request: the head plus the body when its length
// is known and at most kCuerpoPrevio, otherwise the head alone. For example, a 200-byte head with
// Content-Length 50 gives 250 whenever kCuerpoPrevio is at least 50.
std::optional<size_t> ServidorHttp::listoCon(std::string_view datos) {
  const auto fin = finDeCabecera(datos);
  if (!fin) return std::nullopt;
  const auto largo = largoDeCuerpo(datos.substr(0, *fin));
  return largo && *largo <= kCuerpoPrevio ? *fin + *largo : *fin;
}

// The eventfd counter adds up, so several returns need only one wake, and the poller's read resets
// it.
void ServidorHttp::despertar() {
  const uint64_t uno = 1;
  [[maybe_unused]] const ssize_t n = ::write(despertar_, &uno, sizeof uno);
}

void ServidorHttp::detener() {
  parar_ = true;
  const uint64_t uno = 1;
  [[maybe_unused]] const ssize_t n = ::write(parada_, &uno, sizeof uno);
}

// Setting fd to -1 makes a second call a no-op, so abiertas_ drops once per socket.
void ServidorHttp::cerrar(Conexion& c) {
  if (c.fd < 0) return;
  ::close(c.fd);
  c.fd = -1;
  --abiertas_;
}

// Once stopping, the connection is closed here instead of queued for a loop that is ending.
void ServidorHttp::devolver(Conexion c) {
  if (parar_) {
    cerrar(c);
    return;
  }
  {
    std::lock_guard candado(mutexDevueltas_);
    devueltas_.push_back(std::move(c));
  }
  despertar();
}

void ServidorHttp::atender(Conexion c) {
  if (parar_) {
    cerrar(c);
    return;
  }
  const size_t fin = finDeCabecera(c.datos).value_or(c.datos.size());
  // Computed before datos is moved into Flujo; nullopt for chunked or malformed lengths.
  const auto largo = largoDeCuerpo(std::string_view(c.datos).substr(0, fin));
  Flujo flujo(c.fd, std::move(c.datos), fin, plazos, parada_, write_timeout_sec_);
  const bool ultimo = ++c.pedidos >= keep_alive_max_count_;
  bool pidioCierre = false;
  // pidioCierre is set when the request asks for the connection to close.
  const bool bien = process_request(flujo, ultimo, pidioCierre, nullptr);
  if (flujo.finDelCliente()) {
    cerrar(c);
    return;
  }
  c.datos = flujo.sobrante();
  // Reused only when the whole declared body was consumed, so the next bytes begin a new request;
  // an unknown length never allows reuse.
  if (bien && !ultimo && !pidioCierre && largo && flujo.cuerpoLeido() >= *largo) {
    c.reusada = true;
    devolver(std::move(c));
    return;
  }
  // A body left unread, a failure or the last request of the connection.
  ::shutdown(c.fd, SHUT_WR);
  c.cerrando = true;
  c.datos.clear();
  c.plazo = Reloj::now() + kEsperaCierre;
  devolver(std::move(c));
}

bool ServidorHttp::servir() {
  const socket_t escucha = svr_sock_;
  if (escucha == INVALID_SOCKET) return false;
  ::fcntl(escucha, F_SETFL, ::fcntl(escucha, F_GETFL) | O_NONBLOCK);
  httplib::ThreadPool trabajadores(CPPHTTPLIB_THREAD_POOL_COUNT);

  std::vector<Conexion> esperando;
  std::vector<pollfd> fds;
  char trozo[16 * 1024];

  auto enviar = [&](Conexion& c) {
    // The task gets a copy, and fd = -1 takes the socket out of the poller's hands; erase_if later
    // drops the entry.
    trabajadores.enqueue([this, c]() mutable { atender(std::move(c)); });
    c.fd = -1;
  };
  auto terminar = [&](Conexion& c) {
    ::shutdown(c.fd, SHUT_WR);
    c.cerrando = true;
    c.datos.clear();
    c.plazo = Reloj::now() + kEsperaCierre;
  };
  // Sends a connection on once what it must bring is here; false when it was.
  auto seguir = [&](Conexion& c) {
    const auto listo = listoCon(c.datos);
    if (listo && c.datos.size() >= *listo) {
      enviar(c);
      return false;
    }
    // When the head is complete but the body still has to come, the deadline is reset once to the
    // body's grace period.
    if (listo && !c.enCuerpo) {
      c.enCuerpo = true;
      c.plazo = Reloj::now() + plazos.graciaCuerpo;
    }
    // A head still unfinished past kCabeceraMaxima is answered with 431 and closed.
    if (!listo && c.datos.size() > kCabeceraMaxima) {
      responderBreve(c.fd, "431 Request Header Fields Too Large", "La solicitud es demasiado grande.");
      terminar(c);
    }
    return true;
  };

  // Reads what a connection sent; false when it is done with (closed or sent on).
  auto leer = [&](Conexion& c) {
    // While the connection is lingering, data is discarded, and the socket closes on EOF or on a
    // real error.
    if (c.cerrando) {
      const ssize_t n = ::recv(c.fd, trozo, sizeof trozo, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) cerrar(c);
      return c.fd >= 0;
    }
    const auto listo = listoCon(c.datos);
    // Reads no further than this request needs, leaving pipelined bytes in the kernel. With no
    // head end yet, it reads up to kCabeceraMaxima + 1 so an oversized head can be detected.
    const size_t falta = listo ? *listo - c.datos.size() : kCabeceraMaxima + 1 - c.datos.size();
    const ssize_t n = ::recv(c.fd, trozo, std::min(sizeof trozo, falta), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) {
      cerrar(c);
      return false;
    }
    // On a reused connection, the first new byte swaps the idle deadline for the head deadline.
    if (c.reusada && c.datos.empty()) c.plazo = Reloj::now() + plazos.cabecera;
    c.datos.append(trozo, static_cast<size_t>(n));
    return seguir(c);
  };
  while (!parar_) {
    fds.clear();
    fds.push_back({parada_, POLLIN, 0});
    fds.push_back({despertar_, POLLIN, 0});
    // At capacity, fd -1 makes poll ignore the listening socket, so new clients wait in the
    // backlog.
    fds.push_back({abiertas_ < kConexionesMaximas ? escucha : -1, POLLIN, 0});
    auto limite = Reloj::time_point::max();
    for (const auto& c : esperando) {
      fds.push_back({c.fd, POLLIN, 0});
      limite = std::min(limite, c.plazo);
    }
    const int espera = limite == Reloj::time_point::max() ? -1 : milisegundosHasta(limite);
    if (::poll(fds.data(), fds.size(), espera) < 0 && errno != EINTR) break;
    if (fds[0].revents) break;

    // fds[3 + i] matches esperando[i]; connections appended later in this round are polled from
    // the next round on.
    const size_t antes = esperando.size();
    for (size_t i = 0; i < antes; ++i) {
      if (fds[3 + i].revents) leer(esperando[i]);
    }

    if (fds[1].revents) {
      uint64_t cuenta;
      [[maybe_unused]] const ssize_t n = ::read(despertar_, &cuenta, sizeof cuenta);
      std::deque<Conexion> vueltas;
      {
        std::lock_guard candado(mutexDevueltas_);
        vueltas.swap(devueltas_);
      }
      for (auto& c : vueltas) {
        // A returned live connection gets the idle deadline, or the head deadline when leftover
        // pipelined bytes exist; seguir may dispatch it at once if those bytes already hold a
        // whole request.
        if (!c.cerrando) {
          c.enCuerpo = false;
          c.plazo = Reloj::now() + (c.datos.empty() ? plazos.inactiva : plazos.cabecera);
          if (!seguir(c)) continue;
        }
        esperando.push_back(std::move(c));
      }
    }

    if (fds[2].revents) {
      while (abiertas_ < kConexionesMaximas) {
        const int fd = ::accept4(escucha, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        ++abiertas_;
        const int si = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &si, sizeof si);
        Conexion c;
        c.fd = fd;
        c.plazo = Reloj::now() + plazos.cabecera;
        esperando.push_back(std::move(c));
      }
    }

    // A head that did not come whole in time, an idle kept-alive connection,
    // and the end of a lingering close.
    const auto ahora = Reloj::now();
    for (auto& c : esperando) {
      if (c.fd < 0 || c.plazo > ahora) continue;
      // Lingering or idle connections close silently; a partly received head gets a 408.
      if (c.cerrando || c.datos.empty()) {
        cerrar(c);
      } else {
        responderBreve(c.fd, "408 Request Timeout", "La solicitud tardó demasiado.");
        terminar(c);
      }
    }
    std::erase_if(esperando, [](const Conexion& c) { return c.fd < 0; });
  }

  for (auto& c : esperando) cerrar(c);
  // The pool is shut down before devueltas_ is drained, so connections that workers return before
  // the pool stops are closed just below.
  trabajadores.shutdown();
  for (auto& c : devueltas_) cerrar(c);
  devueltas_.clear();
  if (const socket_t s = svr_sock_.exchange(INVALID_SOCKET); s != INVALID_SOCKET) ::close(s);
  return true;
}

}  // namespace vexo
