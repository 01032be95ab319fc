#pragma once
// The protected store's file on Windows: the caller's bytes (the store's JSON in
// UTF-8) encrypted as a whole with the user's data protection (DPAPI, no extra
// entropy, no flags), so only this Windows user on this machine can read them.
// Every save replaces the file whole: a temporary file beside it is written,
// flushed to disk and renamed over the old one, so a reader or a power cut sees
// the old content or the new one, never half of one.

#include <cstdint>
#include <string>
#include <vector>

namespace vexo::win {

using Bytes = std::vector<std::uint8_t>;

// The decrypted content; empty when the file is missing, damaged, truncated or
// was protected by another user (the store then starts empty).
Bytes leerAlmacen(const std::wstring &ruta);

// Encrypts `claro` and replaces the file. False when either step failed; the old
// file is then untouched. The folder must exist.
bool guardarAlmacen(const std::wstring &ruta, const Bytes &claro);

// Replaces `ruta` with `contenido` as described above. False on failure.
bool reemplazarArchivo(const std::wstring &ruta, const Bytes &contenido);

// DPAPI for the current user; empty on failure (or for empty input).
Bytes proteger(const Bytes &claro);
Bytes desproteger(const Bytes &cifrado);

} // namespace vexo::win
