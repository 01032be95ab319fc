// Signed builds for the desktop client's self-update: the signing key kept in
// the data folder and the publication of a build into descargas/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vexo {

// The folder served under /descargas/ (besides the signed item downloads).
std::filesystem::path carpetaPublicada(const std::filesystem::path& datos);

// Writes the demo signing key into the data folder unless it already holds a
// key. Its public half is what a default (loopback) client build trusts.
void asegurarClaveDemo(const std::filesystem::path& datos);

// The public half of the folder's signing key, base64; creates a random key
// when the folder has none.
std::string clavePublica(const std::filesystem::path& datos);

struct Publicacion {
  std::string url;     // the installer's address as the manifest gives it
  int64_t tam = 0;
  std::string sha256;  // lower-case hex
  std::string manifiesto;
};

// Copies the installer into descargas/ as "Vexo-<compilacion><extension>" and
// writes version.json with its detached signature version.json.sig, signed
// with the folder's key. `base` is the service address the clients use.
Publicacion publicarCompilacion(const std::filesystem::path& datos, const std::string& base, int64_t compilacion,
                                const std::string& version, const std::filesystem::path& instalador);

}  // namespace vexo
