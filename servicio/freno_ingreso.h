// Slows down password guessing: failed password sign-ins are counted per
// account and per client address. Past a few free failures each further one
// closes sign-in for that account (or address) for a while, doubling up to a
// quarter of an hour; while closed, tries are refused before the password is
// checked, so guessing gains nothing. A success forgets the account's failures
// (not the address's: one's own account must not reset a guesser's count), and
// a count is forgotten a quarter of an hour after its last failure and wait.
// Kept in memory: a restart of the service starts afresh.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vexo {

class FrenoIngreso {
 public:
  static constexpr int kLibresPorCuenta = 5;
  static constexpr int kLibresPorDireccion = 20;
  static constexpr int64_t kPrimeraEsperaS = 30;
  static constexpr int64_t kMaximaEsperaS = 900;

  // Seconds left before `cuenta` may try again from `direccion`; 0 when it may try now.
  int64_t espera(const std::string& cuenta, const std::string& direccion, int64_t ahora);
  void fallo(const std::string& cuenta, const std::string& direccion, int64_t ahora);
  void exito(const std::string& cuenta);

  // "Demasiados intentos fallidos. Intente de nuevo en 30 segundos."
  static std::string mensaje(int64_t segundos);

 private:
  struct Cuenta {
    int fallos = 0;
    int64_t ultimo = 0;  // time of the last failure
    int64_t hasta = 0;   // closed until
  };
  using Mapa = std::unordered_map<std::string, Cuenta>;
  static void contar(Mapa& mapa, const std::string& clave, int libres, int64_t ahora);
  static int64_t restante(Mapa& mapa, const std::string& clave, int64_t ahora);
  static void podar(Mapa& mapa, int64_t ahora);

  std::mutex mutex_;
  Mapa cuentas_;
  Mapa direcciones_;
};

}  // namespace vexo
