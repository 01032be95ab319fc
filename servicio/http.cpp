/*
 * Gives route handlers a shared set of request and response helpers. JSON replies and errors all
 * go through `textoJson`. Body and field readers turn malformed input into `ErrorHttp` with status
 * 400, which handlers let propagate. Identifiers are accepted only as plain digit runs. Escaping
 * helpers serve HTML, URLs and Content-Disposition headers, and the remaining helpers handle UTC
 * time and content types by extension.
 */
#include "http.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>

namespace vexo {

// Compact output (indent −1), non-ASCII kept as is, and invalid UTF-8 replaced instead of
// throwing.
std::string textoJson(const json& valor) { return valor.dump(-1, ' ', false, json::error_handler_t::replace); }

void responderJson(httplib::Response& res, const json& valor, int estado) {
  res.status = estado;
  res.set_content(textoJson(valor), kTipoJson);
}

void responderError(httplib::Response& res, int estado, const std::string& mensaje) {
  responderJson(res, json{{"error", mensaje}}, estado);
}

json cuerpoJson(const httplib::Request& req) {
  // Parses without exceptions: a parse error yields a discarded value. Arrays and scalars are
  // rejected like bad text.
  json valor = json::parse(req.body, nullptr, false);
  if (valor.is_discarded() || !valor.is_object()) throw ErrorHttp(400, "La solicitud no es un JSON válido.");
  return valor;
}

std::optional<std::string> textoDe(const json& obj, const char* clave) {
  auto it = obj.find(clave);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ErrorHttp(400, std::string("El campo \"") + clave + "\" no es válido.");
  return it->get<std::string>();
}

std::optional<int64_t> idDeTexto(std::string_view texto) {
  // At most 18 digits keeps the value below 10^18, well under the int64 maximum, so the loop
  // cannot overflow. Signs and spaces are rejected, and leading zeros are allowed: "007" gives 7.
  if (texto.empty() || texto.size() > 18) return std::nullopt;
  int64_t valor = 0;
  for (char c : texto) {
    if (c < '0' || c > '9') return std::nullopt;
    valor = valor * 10 + (c - '0');
  }
  return valor;
}

std::optional<int64_t> idDe(const json& obj, const char* clave, bool* invalido) {
  if (invalido) *invalido = false;
  auto it = obj.find(clave);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  // Negative integers and floats fall through to the invalid case. Strings still get a chance as
  // digit text.
  if (it->is_number_unsigned() || (it->is_number_integer() && it->get<int64_t>() >= 0)) return it->get<int64_t>();
  if (it->is_string()) {
    if (auto id = idDeTexto(it->get_ref<const std::string&>())) return id;
  }
  if (invalido) *invalido = true;
  return std::nullopt;
}

Campos campos(const httplib::Request& req) {
  Campos salida;
  // Query parameters go in first and `emplace` never overwrites, so a query value wins over a body
  // field with the same name. For repeated keys, the first one seen wins.
  for (const auto& [clave, valor] : req.params) salida.emplace(clave, valor);
  const auto tipo = req.get_header_value("Content-Type");
  // The body is read as a form only when Content-Type is absent or begins with the url-encoded
  // type, which also allows a "; charset" suffix.
  if (!req.body.empty() && (tipo.empty() || tipo.rfind("application/x-www-form-urlencoded", 0) == 0)) {
    httplib::Params cuerpo;
    httplib::detail::parse_query_text(req.body, cuerpo);
    for (const auto& [clave, valor] : cuerpo) salida.emplace(clave, valor);
  }
  return salida;
}

std::optional<std::string> campo(const Campos& c, const std::string& clave) {
  auto it = c.find(clave);
  if (it == c.end()) return std::nullopt;
  return it->second;
}

std::string recortar(std::string_view texto) {
  // ASCII whitespace only; other bytes stay in place.
  auto blanco = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!texto.empty() && blanco(texto.front())) texto.remove_prefix(1);
  while (!texto.empty() && blanco(texto.back())) texto.remove_suffix(1);
  return std::string(texto);
}

// Escapes all five special characters, so the result fits both element text and quoted attribute
// values.
std::string escaparHtml(std::string_view texto) {
  std::string salida;
  salida.reserve(texto.size());
  for (char c : texto) {
    switch (c) {
      case '&':
        salida += "&amp;";
        break;
      case '<':
        salida += "&lt;";
        break;
      case '>':
        salida += "&gt;";
        break;
      case '"':
        salida += "&quot;";
        break;
      case '\'':
        salida += "&#39;";
        break;
      default:
        salida += c;
    }
  }
  return salida;
}

std::string codificarUrl(std::string_view texto) {
  static const char* kHex = "0123456789ABCDEF";
  std::string salida;
  // Keeps the unreserved set and percent-encodes every other byte in upper-case hex. For example,
  // a space becomes %20, and a two-byte UTF-8 letter becomes two escapes.
  for (unsigned char c : texto) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      salida += static_cast<char>(c);
    } else {
      salida += '%';
      salida += kHex[c >> 4];
      salida += kHex[c & 15];
    }
  }
  return salida;
}

std::string decodificarNombreMultipart(std::string_view enviado) {
  std::string nombre;
  nombre.reserve(enviado.size());
  for (size_t i = 0; i < enviado.size(); ++i) {
    // The first hex digit is compared as given, since the pairs use only digits there; the second
    // is upper-cased, so "%0d" also works. For example, "a%2522" becomes "a%22".
    if (enviado[i] == '%' && i + 2 < enviado.size()) {
      const char alto = enviado[i + 1];
      const char bajo = static_cast<char>(std::toupper(static_cast<unsigned char>(enviado[i + 2])));
      const char* const kPares[] = {"22\"", "0D\r", "0A\n", "25%"};
      bool hecho = false;
      for (const char* par : kPares) {
        if (alto == par[0] && bajo == par[1]) {
          nombre += par[2];
          i += 2;
          hecho = true;
          break;
        }
      }
      if (hecho) continue;
    }
    nombre += enviado[i];
  }
  return nombre;
}

int64_t ahora() {
  // Whole seconds since the Unix epoch.
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string isoUtc(int64_t segundos) {
  std::time_t t = static_cast<std::time_t>(segundos);
  std::tm partes{};
  // Converts the time to UTC fields with POSIX `gmtime_r`.
  gmtime_r(&t, &partes);
  char texto[32];
  std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%SZ", &partes);
  return texto;
}

std::string extension(std::string_view nombre) {
  const auto punto = nombre.rfind('.');
  // Returns empty when there is no dot or the name ends in one. "Foto.JPG" gives "jpg".
  if (punto == std::string_view::npos || punto + 1 == nombre.size()) return {};
  std::string ext(nombre.substr(punto + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

std::string tipoContenido(std::string_view nombre) {
  static const std::map<std::string, std::string> kTipos = {
      {"txt", "text/plain; charset=utf-8"},
      {"md", "text/markdown; charset=utf-8"},
      {"csv", "text/csv; charset=utf-8"},
      {"log", "text/plain; charset=utf-8"},
      {"json", "application/json"},
      {"xml", "application/xml"},
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"pdf", "application/pdf"},
      {"zip", "application/zip"},
      {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
  };
  auto it = kTipos.find(extension(nombre));
  // Any unknown or missing extension falls back to a generic binary type.
  return it == kTipos.end() ? "application/octet-stream" : it->second;
}

std::string disposicion(bool enLinea, std::string_view nombre) {
  std::string simple;
  for (unsigned char c : nombre) {
    // The plain filename replaces controls, non-ASCII, quote, backslash, percent and semicolon
    // with '_', so "montaña.png" gives "monta__a.png". The exact bytes travel percent-encoded in
    // filename*.
    simple += (c < 0x20 || c >= 0x7f || c == '"' || c == '\\' || c == '%' || c == ';') ? '_' : static_cast<char>(c);
  }
  return std::string(enLinea ? "inline" : "attachment") + "; filename=\"" + simple + "\"; filename*=UTF-8''" +
         codificarUrl(nombre);
}

}  // namespace vexo
