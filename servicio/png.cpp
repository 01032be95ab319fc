/*
 * Builds a PNG file in memory without a compression library: raw RGB rows are wrapped in stored
 * (uncompressed) deflate blocks inside a zlib stream. png assembles the rows, bloque frames each
 * chunk with its length and CRC-32, and zlibSinComprimir adds the block headers and Adler-32
 * trailer.
 */
#include "png.h"

#include <algorithm>

namespace vexo {

namespace {

uint32_t crc32(const std::string& datos) {
  static const auto tabla = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Builds the standard reflected CRC-32 table that PNG chunk checksums use, once, on first
      // call.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : datos) c = tabla[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t adler32(const std::string& datos) {
  uint32_t a = 1, b = 0;
  for (unsigned char byte : datos) {
    // Adler-32 keeps both sums modulo 65521, the largest prime below 65536.
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void be32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (i * 8)) & 0xFF);
}

// The length counts the data only, while the CRC covers the four type bytes and the data.
void bloque(std::string& salida, const char* tipo, const std::string& datos) {
  be32(salida, static_cast<uint32_t>(datos.size()));
  const std::string cuerpo = std::string(tipo, 4) + datos;
  salida += cuerpo;
  be32(salida, crc32(cuerpo));
}

// zlib stream made of uncompressed deflate blocks.
std::string zlibSinComprimir(const std::string& crudo) {
  std::string z = "\x78\x01";
  size_t pos = 0;
  do {
    // Stored blocks hold at most 65535 bytes, each with LEN and its ones' complement in
    // little-endian order; 200000 raw bytes become blocks of 65535, 65535, 65535 and 3395, the
    // final one flagged. An empty input still writes one final empty block.
    const size_t n = std::min<size_t>(65535, crudo.size() - pos);
    const bool ultimo = pos + n == crudo.size();
    z += static_cast<char>(ultimo ? 1 : 0);
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(crudo, pos, n);
    pos += n;
  } while (pos < crudo.size());
  be32(z, adler32(crudo));
  return z;
}

}  // namespace

std::string png(int ancho, int alto, const std::function<Rgb(int x, int y)>& color) {
  std::string crudo;
  // Each row is one filter byte plus 3 bytes per pixel, so a 4x2 image has 2 * (1 + 12) = 26 raw
  // bytes.
  crudo.reserve(static_cast<size_t>(alto) * (1 + 3 * static_cast<size_t>(ancho)));
  for (int y = 0; y < alto; ++y) {
    crudo += '\0';  // filter: none
    for (int x = 0; x < ancho; ++x) {
      const Rgb c = color(x, y);
      crudo.append(reinterpret_cast<const char*>(c.data()), 3);
    }
  }
  std::string cabecera;
  be32(cabecera, static_cast<uint32_t>(ancho));
  be32(cabecera, static_cast<uint32_t>(alto));
  cabecera += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace

  std::string salida = "\x89PNG\r\n\x1a\n";
  bloque(salida, "IHDR", cabecera);
  bloque(salida, "IDAT", zlibSinComprimir(crudo));
  bloque(salida, "IEND", "");
  return salida;
}

}  // namespace vexo
