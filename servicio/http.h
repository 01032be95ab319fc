// Small helpers shared by the routes: errors, JSON and HTML replies, forms,
// identifiers, dates and content types.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexo {

using nlohmann::json;

// Thrown by a handler to answer {"error": mensaje} with `estado`.
struct ErrorHttp : std::runtime_error {
  ErrorHttp(int estado, std::string mensaje) : std::runtime_error(std::move(mensaje)), estado(estado) {}
  int estado;
};

inline constexpr const char* kTipoJson = "application/json; charset=utf-8";
inline constexpr const char* kTipoHtml = "text/html; charset=utf-8";

// JSON text of a value; bytes that are not UTF-8 are replaced, never fatal.
std::string textoJson(const json& valor);

void responderJson(httplib::Response& res, const json& valor, int estado = 200);
void responderError(httplib::Response& res, int estado, const std::string& mensaje);

// The request body as a JSON object; anything else is a 400.
json cuerpoJson(const httplib::Request& req);

// Text member of a JSON object; nullopt when absent or null, 400 when of another type.
std::optional<std::string> textoDe(const json& obj, const char* clave);
// Identifier member: a JSON integer or a text of digits. nullopt when absent or null;
// `invalido` is set when present in another form.
std::optional<int64_t> idDe(const json& obj, const char* clave, bool* invalido = nullptr);

// Identifier from text: digits only, as used in paths, queries and forms.
std::optional<int64_t> idDeTexto(std::string_view texto);

// The fields of a request: query parameters, then a url-encoded body.
using Campos = std::map<std::string, std::string>;
Campos campos(const httplib::Request& req);
std::optional<std::string> campo(const Campos& c, const std::string& clave);

std::string recortar(std::string_view texto);

std::string escaparHtml(std::string_view texto);
std::string codificarUrl(std::string_view texto);

// A file name as browsers write it in a multipart part's quoted filename:
// "%22", "%0D" and "%0A" stand for the quote, CR and LF, every other byte is
// itself. "%25" also stands for "%", which lets a sender keep a literal "%22"
// in a name; a "%" not starting one of these four stays as it is.
std::string decodificarNombreMultipart(std::string_view enviado);

int64_t ahora();
std::string isoUtc(int64_t segundos);

// Lower-case extension of a file name without the dot ("" when none).
std::string extension(std::string_view nombre);
std::string tipoContenido(std::string_view nombre);

// Content-Disposition value for a file name, with an RFC 5987 UTF-8 form.
std::string disposicion(bool enLinea, std::string_view nombre);

}  // namespace vexo
