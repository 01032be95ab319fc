// Secrets: password hashes, random tokens and codes, digests and signatures.
#pragma once

#include <string>
#include <string_view>

namespace vexo {

// base64url (RFC 4648 §5) without the trailing "=".
std::string base64url(std::string_view bytes);

// `bytes` secure random bytes, as base64url without "=".
std::string aleatorio(size_t bytes = 32);

// A random decimal code of `digitos` digits (leading zeros kept).
std::string codigoNumerico(int digitos);

// SHA-256 of `datos`, raw 32 bytes.
std::string sha256(std::string_view datos);

std::string hex(std::string_view bytes);

// HMAC-SHA256 of `mensaje` under `clave`, as lower-case hex.
std::string hmacHex(std::string_view clave, std::string_view mensaje);

// Constant-time comparison of two texts.
bool iguales(std::string_view a, std::string_view b);

// argon2id hash of a password, in the self-describing text form.
std::string hashClave(const std::string& clave);
bool verificarClave(const std::string& hash, const std::string& clave);

// The S256 code challenge of a PKCE verifier.
std::string challengeDe(std::string_view verifier);

}  // namespace vexo
