/*
 * Reads and writes people, companies and login sessions in the database. A person row is always
 * read through the same column list and leerPersona, whether found by id, e-mail, login name or
 * session token. abrirSesion hands back a random token but stores only its SHA-256, so
 * personaDeToken and revocarSesion hash the presented token again and match on that hash.
 */
#include "personas.h"

#include "auth.h"

namespace vexo {

namespace {

// leerPersona reads these columns by position; personaDeToken spells the same list with a "p."
// prefix, so both must keep this order.
constexpr const char* kColumnas = "id, correo, nombre, empresa_id, gestionar, cuota, eliminar_en";

Persona leerPersona(const Consulta& c) {
  Persona p;
  p.id = c.entero(0);
  p.correo = c.texto(1);
  p.nombre = c.texto(2);
  p.empresa = c.enteroNulo(3);
  p.gestionar = c.entero(4) != 0;
  p.cuota = c.entero(5);
  p.eliminarEn = c.enteroNulo(6);
  return p;
}

}  // namespace

std::optional<Persona> personaPorId(Db& db, int64_t id) {
  auto c = db.q(std::string("SELECT ") + kColumnas + " FROM personas WHERE id = ?1", id);
  if (!c.paso()) return std::nullopt;
  return leerPersona(c);
}

std::optional<Persona> personaPorCorreo(Db& db, const std::string& correo) {
  auto c = db.q(std::string("SELECT ") + kColumnas + " FROM personas WHERE correo = ?1", correo);
  if (!c.paso()) return std::nullopt;
  return leerPersona(c);
}

// A login name may match one person's e-mail and another's document; ORDER BY puts the e-mail
// match first. clave follows the shared columns at index 7.
std::optional<std::pair<Persona, std::string>> personaParaIngreso(Db& db, const std::string& usuario) {
  auto c = db.q(std::string("SELECT ") + kColumnas +
                    ", clave FROM personas WHERE correo = ?1 OR documento = ?1 "
                    "ORDER BY correo = ?1 DESC LIMIT 1",
                usuario);
  if (!c.paso()) return std::nullopt;
  return std::make_pair(leerPersona(c), c.texto(7));
}

std::optional<int64_t> empresaPorNombre(Db& db, const std::string& nombre) {
  auto c = db.q("SELECT id FROM empresas WHERE nombre = ?1", nombre);
  if (!c.paso()) return std::nullopt;
  return c.entero(0);
}

int64_t crearEmpresa(Db& db, const std::string& nombre) {
  db.ejecutar("INSERT INTO empresas (nombre) VALUES (?1)", nombre);
  return db.ultimoId();
}

// Gives nullopt both when there is no company and when the id names no row.
std::optional<std::string> nombreEmpresa(Db& db, std::optional<int64_t> empresa) {
  if (!empresa) return std::nullopt;
  auto c = db.q("SELECT nombre FROM empresas WHERE id = ?1", *empresa);
  if (!c.paso()) return std::nullopt;
  return c.texto(0);
}

int64_t crearPersona(Db& db, const std::string& correo, const std::string& nombre, const std::string& hash,
                     std::optional<int64_t> empresa, bool gestionar, const std::string& documento) {
  std::optional<std::string> doc;
  if (!documento.empty()) doc = documento;
  db.ejecutar(
      "INSERT INTO personas (correo, nombre, clave, empresa_id, gestionar, documento) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      correo, nombre, hash, empresa, gestionar, doc);
  return db.ultimoId();
}

// A person with no espacio_usado row counts as 0 bytes.
int64_t espacioUsado(Db& db, int64_t persona) {
  auto c = db.q("SELECT bytes FROM espacio_usado WHERE persona_id = ?1", persona);
  return c.paso() ? c.entero(0) : 0;
}

// The token comes from aleatorio(32); only its SHA-256 is bound as a blob, and an empty device
// name is stored as NULL.
std::string abrirSesion(Db& db, int64_t persona, const std::string& dispositivo) {
  const std::string token = aleatorio(32);
  std::optional<std::string> disp;
  if (!dispositivo.empty()) disp = dispositivo;
  db.q("INSERT INTO sesiones (persona_id, hash, dispositivo, creada) VALUES (?1, ?2, ?3, ?4)", persona)
      .ligarBlob(2, sha256(token))
      .ligar(3, disp)
      .ligar(4, ahora())
      .ejecutar();
  return token;
}

// Revoked sessions never match, so a token stops working as soon as revocarSesion marks it.
std::optional<Persona> personaDeToken(Db& db, const std::string& token) {
  auto c = db.q(
      "SELECT p.id, p.correo, p.nombre, p.empresa_id, p.gestionar, p.cuota, p.eliminar_en "
      "FROM sesiones s JOIN personas p ON p.id = s.persona_id "
      "WHERE s.hash = ?1 AND s.revocada = 0");
  c.ligarBlob(1, sha256(token));
  if (!c.paso()) return std::nullopt;
  return leerPersona(c);
}

// An unknown token updates no row and raises no error.
void revocarSesion(Db& db, const std::string& token) {
  auto c = db.q("UPDATE sesiones SET revocada = 1 WHERE hash = ?1");
  c.ligarBlob(1, sha256(token));
  c.ejecutar();
}

json usuarioJson(const Persona& p) {
  return json{{"id", std::to_string(p.id)}, {"name", p.nombre}, {"email", p.correo}};
}

}  // namespace vexo
