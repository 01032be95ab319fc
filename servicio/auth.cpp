/*
 * Thin wrappers that turn libsodium's raw-buffer calls into std::string values. The other
 * functions are built from base64url, sha256 and hex: challengeDe is base64url of the raw SHA-256
 * digest, and hmacHex is hex of the raw MAC.
 */
#include "auth.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace vexo {

std::string base64url(std::string_view bytes) {
  const size_t largo = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  std::string salida(largo, '\0');
  sodium_bin2base64(salida.data(), largo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // The length from sodium_base64_encoded_len includes the terminating NUL, so the string is cut
  // at that NUL.
  salida.resize(std::char_traits<char>::length(salida.c_str()));
  return salida;
}

std::string aleatorio(size_t bytes) {
  std::string crudo(bytes, '\0');
  randombytes_buf(crudo.data(), crudo.size());
  // With the default of 32 bytes the result is 43 characters, because no padding is added.
  return base64url(crudo);
}

std::string codigoNumerico(int digitos) {
  std::string codigo;
  // randombytes_uniform(10) gives each digit an equal chance without modulo bias.
  for (int i = 0; i < digitos; ++i) codigo.push_back(static_cast<char>('0' + randombytes_uniform(10)));
  return codigo;
}

std::string sha256(std::string_view datos) {
  std::string salida(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(salida.data()),
                     reinterpret_cast<const unsigned char*>(datos.data()), datos.size());
  return salida;
}

std::string hex(std::string_view bytes) {
  // Two characters per byte, plus the NUL that sodium_bin2hex writes; pop_back then removes that
  // NUL.
  std::string salida(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(salida.data(), salida.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  salida.pop_back();
  return salida;
}

std::string hmacHex(std::string_view clave, std::string_view mensaje) {
  crypto_auth_hmacsha256_state estado;
  crypto_auth_hmacsha256_init(&estado, reinterpret_cast<const unsigned char*>(clave.data()), clave.size());
  crypto_auth_hmacsha256_update(&estado, reinterpret_cast<const unsigned char*>(mensaje.data()), mensaje.size());
  std::string mac(crypto_auth_hmacsha256_BYTES, '\0');
  crypto_auth_hmacsha256_final(&estado, reinterpret_cast<unsigned char*>(mac.data()));
  return hex(mac);
}

bool iguales(std::string_view a, std::string_view b) {
  // Only the contents are compared in constant time; a difference in length returns early.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hashClave(const std::string& clave) {
  char hash[crypto_pwhash_STRBYTES];
  // The interactive limits, together with the salt, are stored inside the resulting string, so
  // verificarClave needs no parameters beyond it.
  if (crypto_pwhash_str(hash, clave.data(), clave.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("sin memoria para calcular el hash de la clave");
  return hash;
}

bool verificarClave(const std::string& hash, const std::string& clave) {
  return crypto_pwhash_str_verify(hash.c_str(), clave.data(), clave.size()) == 0;
}

std::string challengeDe(std::string_view verifier) { return base64url(sha256(verifier)); }

}  // namespace vexo
