// People, companies and sessions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db.h"
#include "http.h"

namespace vexo {

struct Persona {
  int64_t id = 0;
  std::string correo;
  std::string nombre;
  std::optional<int64_t> empresa;
  bool gestionar = false;
  int64_t cuota = 0;
  std::optional<int64_t> eliminarEn;
};

std::optional<Persona> personaPorId(Db& db, int64_t id);
std::optional<Persona> personaPorCorreo(Db& db, const std::string& correo);
// The person whose e-mail or document number is `usuario`, with the stored password hash.
std::optional<std::pair<Persona, std::string>> personaParaIngreso(Db& db, const std::string& usuario);

std::optional<int64_t> empresaPorNombre(Db& db, const std::string& nombre);
int64_t crearEmpresa(Db& db, const std::string& nombre);
std::optional<std::string> nombreEmpresa(Db& db, std::optional<int64_t> empresa);

// Creates a person; `hash` is the argon2id hash of the password.
int64_t crearPersona(Db& db, const std::string& correo, const std::string& nombre, const std::string& hash,
                     std::optional<int64_t> empresa, bool gestionar, const std::string& documento = {});

// Bytes of the files the person owns, in every scope.
int64_t espacioUsado(Db& db, int64_t persona);

// Opens a session and returns its bearer token; only its SHA-256 is kept.
std::string abrirSesion(Db& db, int64_t persona, const std::string& dispositivo = {});
std::optional<Persona> personaDeToken(Db& db, const std::string& token);
void revocarSesion(Db& db, const std::string& token);

// {"id", "name", "email"}
json usuarioJson(const Persona& p);

}  // namespace vexo
