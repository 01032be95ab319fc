// A minimal PNG writer (RGB, stored deflate blocks) for the demo pictures.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace vexo {

using Rgb = std::array<uint8_t, 3>;

// The bytes of a valid PNG of `ancho` x `alto` pixels painted by `color`.
std::string png(int ancho, int alto, const std::function<Rgb(int x, int y)>& color);

}  // namespace vexo
