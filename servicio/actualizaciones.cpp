/*
 * Keeps an Ed25519 signing key as a 32-byte seed file in the data folder and publishes client
 * builds with it. publicarCompilacion derives the key pair from the seed and copies the installer
 * into descargas/ while hashing it. It then builds a JSON manifest of URL, size and SHA-256, and
 * writes a detached signature of the manifest's exact bytes before the manifest itself. Every file
 * is first written to a .tmp sibling and then renamed into place.
 */
#include "actualizaciones.h"

#include <nlohmann/json.hpp>
#include <sodium.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "auth.h"

namespace fs = std::filesystem;

namespace vexo {

namespace {

constexpr const char* kArchivoClave = "clave_actualizacion";

// The demo key's seed comes from a fixed text: anyone can sign with it, which
// is all a demo needs. Never use it for a service that people rely on.
std::string semillaDemo() {
  return sha256("vexo-servicio: clave de demostración para firmar actualizaciones");
}

// Writes to ruta.tmp and renames it over ruta. A failed write throws before the rename, which
// leaves any previous file untouched. With privado, the temporary file is made owner-only (0600)
// before it takes the final name.
void escribirAtomico(const fs::path& ruta, const std::string& contenido, bool privado = false) {
  const fs::path temporal = ruta.string() + ".tmp";
  {
    std::ofstream f{temporal, std::ios::binary | std::ios::trunc};
    f.write(contenido.data(), static_cast<std::streamsize>(contenido.size()));
    if (!f) throw std::runtime_error("no se pudo escribir " + temporal.string());
  }
  if (privado) ::chmod(temporal.c_str(), 0600);
  fs::rename(temporal, ruta);
}

// The 32-byte seed of the folder's key; a random one is made when missing.
std::string semilla(const fs::path& datos) {
  const fs::path ruta = datos / kArchivoClave;
  // An existing file must hold exactly crypto_sign_SEEDBYTES (32) bytes. Any other size throws
  // instead of being replaced, so an unexpected key file is never swapped for a new random one.
  if (std::ifstream f{ruta, std::ios::binary}) {
    std::string s(std::istreambuf_iterator<char>(f), {});
    if (s.size() == crypto_sign_SEEDBYTES) return s;
    throw std::runtime_error(ruta.string() + " no es una clave válida");
  }
  std::string s(crypto_sign_SEEDBYTES, '\0');
  randombytes_buf(s.data(), s.size());
  escribirAtomico(ruta, s, true);
  return s;
}

struct Par {
  unsigned char publica[crypto_sign_PUBLICKEYBYTES];
  unsigned char secreta[crypto_sign_SECRETKEYBYTES];
  // The secret half is wiped whenever the pair leaves scope, both on normal return and when an
  // exception unwinds.
  ~Par() { sodium_memzero(secreta, sizeof secreta); }
};

void parDe(const std::string& s, Par& par) {
  crypto_sign_seed_keypair(par.publica, par.secreta, reinterpret_cast<const unsigned char*>(s.data()));
}

std::string base64(const unsigned char* datos, size_t largo) {
  std::vector<char> texto(sodium_base64_ENCODED_LEN(largo, sodium_base64_VARIANT_ORIGINAL));
  sodium_bin2base64(texto.data(), texto.size(), datos, largo, sodium_base64_VARIANT_ORIGINAL);
  return texto.data();
}

// Copies the installer next to its final name while hashing it, then renames it.
std::string copiarConHuella(const fs::path& desde, const fs::path& hasta, int64_t& tam) {
  std::ifstream entrada{desde, std::ios::binary};
  if (!entrada) throw std::runtime_error("no se pudo leer " + desde.string());
  const fs::path temporal = hasta.string() + ".tmp";
  std::ofstream salida{temporal, std::ios::binary | std::ios::trunc};
  crypto_hash_sha256_state estado;
  crypto_hash_sha256_init(&estado);
  std::vector<char> buffer(1 << 20);
  tam = 0;
  while (entrada) {
    entrada.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto leidos = entrada.gcount();
    // gcount gives the bytes of the last read, so the final partial chunk is still hashed and
    // copied before the loop ends. For example, a 2.5 MiB file is read as 1 MiB, 1 MiB, then 512
    // KiB.
    if (leidos <= 0) break;
    crypto_hash_sha256_update(&estado, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(leidos));
    salida.write(buffer.data(), leidos);
    tam += leidos;
  }
  if (entrada.bad() || !salida.flush()) throw std::runtime_error("no se pudo copiar " + desde.string());
  salida.close();
  fs::rename(temporal, hasta);
  unsigned char huella[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&estado, huella);
  return hex(std::string_view(reinterpret_cast<const char*>(huella), sizeof huella));
}

}  // namespace

fs::path carpetaPublicada(const fs::path& datos) { return datos / "descargas"; }

void asegurarClaveDemo(const fs::path& datos) {
  if (!fs::exists(datos / kArchivoClave)) escribirAtomico(datos / kArchivoClave, semillaDemo(), true);
}

std::string clavePublica(const fs::path& datos) {
  Par par;
  parDe(semilla(datos), par);
  return base64(par.publica, sizeof par.publica);
}

Publicacion publicarCompilacion(const fs::path& datos, const std::string& base, int64_t compilacion,
                                const std::string& version, const fs::path& instalador) {
  if (compilacion < 1) throw std::runtime_error("el número de compilación debe ser mayor que 0");
  if (!fs::is_regular_file(instalador)) throw std::runtime_error("no existe el instalador " + instalador.string());
  Par par;
  parDe(semilla(datos), par);

  const fs::path carpeta = carpetaPublicada(datos);
  fs::create_directories(carpeta);
  std::string extension = instalador.extension().string();
  // An extension is kept only if it is made of a dot, ASCII letters and digits. A missing
  // extension, or one with any other character, becomes .exe: build 42 from setup.msi is named
  // Vexo-42.msi, and from a file with no extension Vexo-42.exe.
  if (extension.empty() || extension.find_first_not_of(".abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") !=
                               std::string::npos)
    extension = ".exe";
  const std::string nombre = "Vexo-" + std::to_string(compilacion) + extension;

  Publicacion p;
  p.sha256 = copiarConHuella(instalador, carpeta / nombre, p.tam);
  std::string raiz = base;
  while (!raiz.empty() && raiz.back() == '/') raiz.pop_back();
  p.url = raiz + "/descargas/" + nombre;
  const nlohmann::ordered_json manifiesto = {
      {"windows",
       {{"compilacion", compilacion}, {"version", version}, {"url", p.url}, {"sha256", p.sha256}, {"tam", p.tam}}}};
  // The signature covers exactly these bytes: two-space indentation plus a final newline.
  // ordered_json keeps the keys in the order written here.
  p.manifiesto = manifiesto.dump(2) + "\n";

  unsigned char firma[crypto_sign_BYTES];
  crypto_sign_detached(firma, nullptr, reinterpret_cast<const unsigned char*>(p.manifiesto.data()),
                       p.manifiesto.size(), par.secreta);
  // The signature first: a client that fetches between the two writes sees a
  // mismatch and simply tries again at its next check.
  escribirAtomico(carpeta / "version.json.sig", base64(firma, sizeof firma) + "\n");
  escribirAtomico(carpeta / "version.json", p.manifiesto);
  return p;
}

}  // namespace vexo
