/*
 * Keeps two maps under one mutex, keyed by lower-cased account and by raw address. `espera`
 * reports the larger of the two remaining waits, `fallo` prunes and then counts in both maps, and
 * `exito` clears only the account entry. Entries expire lazily when read or counted, and are
 * removed in bulk only once a map holds 10000 entries.
 */
#include "freno_ingreso.h"

#include <algorithm>
#include <cctype>

namespace vexo {

namespace {

// Lower-cases byte by byte, so accounts that differ only in ASCII case share one count.
std::string clave(const std::string& cuenta) {
  std::string c = cuenta;
  std::transform(c.begin(), c.end(), c.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return c;
}

// A quarter of an hour after the last failure and the wait it caused.
bool olvidable(const auto& entrada, int64_t ahora) {
  // Measures from the later of the last failure and the end of the wait. For example, a failure at
  // 100 with a wait until 1000 becomes forgettable at 1900.
  return ahora - std::max(entrada.ultimo, entrada.hasta) >= FrenoIngreso::kMaximaEsperaS;
}

}  // namespace

int64_t FrenoIngreso::restante(Mapa& mapa, const std::string& clave, int64_t ahora) {
  auto it = mapa.find(clave);
  if (it == mapa.end()) return 0;
  if (olvidable(it->second, ahora)) {
    mapa.erase(it);
    return 0;
  }
  // Zero once the wait has passed, even if the entry is not yet old enough to drop.
  return std::max<int64_t>(0, it->second.hasta - ahora);
}

void FrenoIngreso::contar(Mapa& mapa, const std::string& clave, int libres, int64_t ahora) {
  Cuenta& c = mapa[clave];
  // A forgettable entry restarts at zero, so old failures never count again.
  if (olvidable(c, ahora)) c = {};
  ++c.fallos;
  c.ultimo = ahora;
  // With 5 free failures per account, the 5th failure waits 30 s, the 6th 60 s and the 7th 120 s.
  // The 10th would be 30<<5 = 960, capped to 900. Capping `dobles` at 10 keeps the shift bounded.
  if (c.fallos >= libres) {
    const int dobles = std::min(c.fallos - libres, 10);
    c.hasta = ahora + std::min(kMaximaEsperaS, kPrimeraEsperaS << dobles);
  }
}

void FrenoIngreso::podar(Mapa& mapa, int64_t ahora) {
  // Below 10000 entries, stale entries are left to lazy removal.
  if (mapa.size() < 10000) return;
  std::erase_if(mapa, [&](const auto& par) { return olvidable(par.second, ahora); });
}

int64_t FrenoIngreso::espera(const std::string& cuenta, const std::string& direccion, int64_t ahora) {
  std::lock_guard candado(mutex_);
  return std::max(restante(cuentas_, clave(cuenta), ahora), restante(direcciones_, direccion, ahora));
}

void FrenoIngreso::fallo(const std::string& cuenta, const std::string& direccion, int64_t ahora) {
  std::lock_guard candado(mutex_);
  podar(cuentas_, ahora);
  podar(direcciones_, ahora);
  contar(cuentas_, clave(cuenta), kLibresPorCuenta, ahora);
  contar(direcciones_, direccion, kLibresPorDireccion, ahora);
}

void FrenoIngreso::exito(const std::string& cuenta) {
  std::lock_guard candado(mutex_);
  cuentas_.erase(clave(cuenta));
}

std::string FrenoIngreso::mensaje(int64_t segundos) {
  std::string cuanto;
  if (segundos <= 60) {
    cuanto = std::to_string(std::max<int64_t>(segundos, 1)) + (segundos == 1 ? " segundo" : " segundos");
  } else {
    // Rounds up: 61 seconds shows as 2 minutes. Up to 60, the text is given in seconds.
    const int64_t minutos = (segundos + 59) / 60;
    cuanto = std::to_string(minutos) + " minutos";
  }
  return "Demasiados intentos fallidos. Intente de nuevo en " + cuanto + ".";
}

}  // namespace vexo
