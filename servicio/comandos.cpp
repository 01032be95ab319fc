/*
 * Implements the administrative command line. ejecutarComando matches the first argument to a
 * handler, which checks its argument count, validates the input and writes to the database or the
 * data folder, then prints a confirmation on stdout. Every failure goes through fallo, which
 * prints the message to stderr and yields exit code 1. Exceptions from any handler are caught and
 * reported the same way. compartir, cuota and persona hold the object from s.db().bloquear() until
 * they return.
 */
#include "comandos.h"

#include <iostream>

#include "actualizaciones.h"
#include "auth.h"
#include "items.h"
#include "servicio.h"

namespace vexo {

namespace {

int fallo(const std::string& mensaje) {
  std::cerr << "vexo-servicio: " << mensaje << "\n";
  return 1;
}

// compartir DE_CORREO PARA_CORREO ITEM_ID
int compartir(Servicio& s, const std::vector<std::string>& a) {
  if (a.size() != 4) return fallo("uso: compartir DE_CORREO PARA_CORREO ITEM_ID");
  auto candado = s.db().bloquear();
  const auto de = personaPorCorreo(s.db(), a[1]);
  const auto para = personaPorCorreo(s.db(), a[2]);
  const auto id = idDeTexto(a[3]);
  if (!de) return fallo("no existe la persona " + a[1]);
  if (!para) return fallo("no existe la persona " + a[2]);
  if (de->id == para->id) return fallo("no se puede compartir con uno mismo");
  // An id that cannot be parsed skips the lookup and gives the same error as an item the sender
  // does not own. Only items in the sender's Ambito::Propio can be shared.
  const auto item = id ? itemVisible(s.db(), *de, Ambito::Propio, *id) : std::nullopt;
  if (!item) return fallo("el elemento " + a[3] + " no está entre los archivos propios de " + a[1]);
  // INSERT OR IGNORE combined with UNIQUE (item_id, para_id) makes repeating a share a no-op that
  // still prints success.
  s.db().ejecutar("INSERT OR IGNORE INTO compartidos (item_id, de_id, para_id) VALUES (?1, ?2, ?3)", item->id, de->id,
                  para->id);
  std::cout << "«" << item->nombre << "» compartido con " << para->correo << ".\n";
  return 0;
}

// cuota CORREO BYTES
int cuota(Servicio& s, const std::vector<std::string>& a) {
  if (a.size() != 3) return fallo("uso: cuota CORREO BYTES");
  const auto bytes = idDeTexto(a[2]);
  if (!bytes) return fallo("BYTES debe ser un número entero");
  auto candado = s.db().bloquear();
  s.db().ejecutar("UPDATE personas SET cuota = ?1 WHERE correo = ?2", *bytes, a[1]);
  // No changed row means no person has that address. The column's NOCASE collation makes the match
  // ignore ASCII case.
  if (s.db().cambios() == 0) return fallo("no existe la persona " + a[1]);
  std::cout << "Cuota de " << a[1] << ": " << *bytes << " bytes.\n";
  return 0;
}

// persona CORREO NOMBRE [EMPRESA] [--gestionar]; the password is the first line of the input.
int persona(Servicio& s, const std::vector<std::string>& a) {
  std::vector<std::string> pos;
  bool gestionar = false;
  // --gestionar may appear anywhere and every other argument is positional, so CORREO NOMBRE
  // --gestionar and --gestionar CORREO NOMBRE give the same result.
  for (size_t i = 1; i < a.size(); ++i) {
    if (a[i] == "--gestionar")
      gestionar = true;
    else
      pos.push_back(a[i]);
  }
  if (pos.size() < 2 || pos.size() > 3)
    return fallo("uso: persona CORREO NOMBRE [EMPRESA] [--gestionar]  (la clave se lee de la entrada)");
  std::string clave;
  std::getline(std::cin, clave);
  // A carriage return left by a CRLF line is dropped before the length check. Without this, a
  // 7-character password typed on Windows would count as 8.
  if (!clave.empty() && clave.back() == '\r') clave.pop_back();
  if (clave.size() < 8) return fallo("la clave debe tener al menos 8 caracteres");
  // Hashing happens before the lock is taken, so the slow argon2 work does not hold the database.
  const std::string hash = hashClave(clave);
  auto candado = s.db().bloquear();
  if (personaPorCorreo(s.db(), pos[0])) return fallo("ya existe la persona " + pos[0]);
  std::optional<int64_t> empresa;
  if (pos.size() == 3) {
    empresa = empresaPorNombre(s.db(), pos[2]);
    if (!empresa) empresa = crearEmpresa(s.db(), pos[2]);
  }
  crearPersona(s.db(), pos[0], pos[1], hash, empresa, gestionar);
  std::cout << "Persona " << pos[0] << " creada.\n";
  return 0;
}

// publicar COMPILACION VERSION INSTALADOR [--base URL]
int publicar(Servicio& s, const std::vector<std::string>& a) {
  std::vector<std::string> pos;
  std::string base = "http://127.0.0.1:8750";
  for (size_t i = 1; i < a.size(); ++i) {
    // --base takes the next argument as the URL only when one follows; a --base at the end becomes
    // a positional argument and fails the count.
    if (a[i] == "--base" && i + 1 < a.size())
      base = a[++i];
    else
      pos.push_back(a[i]);
  }
  if (pos.size() != 3) return fallo("uso: publicar COMPILACION VERSION INSTALADOR [--base URL]");
  const auto compilacion = idDeTexto(pos[0]);
  if (!compilacion || *compilacion < 1) return fallo("COMPILACION debe ser un número entero mayor que 0");
  if (pos[1].empty()) return fallo("VERSION no puede estar vacía");
  // publicarCompilacion repeats the number check and throws if the installer is missing. Its
  // exceptions land in ejecutarComando's catch and become exit code 1.
  const Publicacion p = publicarCompilacion(s.datos(), base, *compilacion, pos[1], pos[2]);
  std::cout << "Publicada la compilación " << *compilacion << " (" << pos[1] << "): " << p.url << "\n"
            << "  tam " << p.tam << " bytes, sha256 " << p.sha256 << "\n"
            << "  firmada con la clave pública " << clavePublica(s.datos()) << "\n";
  return 0;
}

// clave-publica: the key a client build must trust (VEXO_CLAVE_ACTUALIZACION).
int clavePublicaCmd(Servicio& s, const std::vector<std::string>& a) {
  if (a.size() != 1) return fallo("uso: clave-publica");
  std::cout << clavePublica(s.datos()) << "\n";
  return 0;
}

}  // namespace

bool esComando(const std::string& nombre) {
  return nombre == "compartir" || nombre == "cuota" || nombre == "persona" || nombre == "publicar" ||
         nombre == "clave-publica";
}

int ejecutarComando(Servicio& s, const std::vector<std::string>& args) {
  try {
    if (args.at(0) == "compartir") return compartir(s, args);
    if (args.at(0) == "cuota") return cuota(s, args);
    if (args.at(0) == "persona") return persona(s, args);
    if (args.at(0) == "publicar") return publicar(s, args);
    if (args.at(0) == "clave-publica") return clavePublicaCmd(s, args);
  } catch (const std::exception& e) {
    return fallo(e.what());
  }
  // Reached only when no handler matched the name.
  return fallo("orden desconocida: " + args.at(0));
}

}  // namespace vexo
