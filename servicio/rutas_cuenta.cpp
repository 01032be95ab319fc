// The profile and the scheduled deletion of an account.
#include <chrono>
#include <fstream>
#include <iostream>

#include "auth.h"
#include "servicio.h"

namespace vexo {

namespace {

// Days between confirming a deletion and the date stored in eliminar_en.
constexpr int64_t kDiasEliminacion = 30;
// 15 × 60 = 900 seconds, matching the "15 minutos" in the mailed text.
constexpr int64_t kValidezCodigo = 15 * 60;
// Wrong codes a mailed code survives; the next one kills it.
constexpr int64_t kIntentosCodigo = 5;

// Outgoing mail is written to the outbox folder, one file per message.
void enviarCorreo(const std::filesystem::path& buzon, const std::string& para, const std::string& asunto,
                  const std::string& texto) {
  std::string nombre;
  for (char ch : para)
    nombre +=
        (std::isalnum(static_cast<unsigned char>(ch)) || ch == '@' || ch == '.' || ch == '-' || ch == '_') ? ch : '_';
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // The milliseconds since the epoch keep successive messages to one address in separate files.
  const auto ruta = buzon / (nombre + "-" + std::to_string(ms) + ".txt");
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f << "Para: " << para << "\nAsunto: " << asunto << "\n\n" << texto << "\n";
  // The stream is checked after writing, so a folder that cannot be opened and a failed write both
  // raise the error.
  if (!f) throw std::runtime_error("no se pudo escribir en el buzón");
  // Where to find it; the message itself stays in the file.
  std::cout << "correo para " << para << " en " << ruta.string() << std::endl;
}

// A static page of the service's web site, linked from the client's profile.
void paginaWeb(httplib::Response& res, const std::string& titulo, const std::string& cuerpo) {
  // The title is escaped, but cuerpo is inserted as HTML, so callers pass only fixed markup.
  res.status = 200;
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
  res.set_content(
      "<!doctype html>\n<html lang=\"es\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
          escaparHtml(titulo) +
          " — Vexo</title><style>body{font-family:system-ui,sans-serif;max-width:640px;margin:48px auto;"
          "padding:0 16px;line-height:1.5;color:#1c1f2a}h1{color:#3B6CF6}</style></head><body><h1>" +
          escaparHtml(titulo) + "</h1>" + cuerpo + "</body></html>\n",
      kTipoHtml);
}

}  // namespace

void Servicio::rutasCuenta() {
  get("/api/perfil", [](Ctx& c) {
    // Plan, dos_pasos and eliminable are fixed values here; solas lists the companies in which
    // this person is the only member.
    json perfil{
        {"nombre", c.yo.nombre},
        {"correo", c.yo.correo},
        {"empresa", nullptr},
        {"plan", "Básico"},
        {"usado", espacioUsado(c.db(), c.yo.id)},
        {"total", c.yo.cuota},
        {"dos_pasos", false},
        {"eliminable", true},
        {"dias", kDiasEliminacion},
        {"solas", json::array()},
    };
    if (auto empresa = nombreEmpresa(c.db(), c.yo.empresa)) {
      perfil["empresa"] = *empresa;
      auto solos = c.db().q("SELECT COUNT(*) FROM personas WHERE empresa_id = ?1", *c.yo.empresa);
      // A count of exactly 1 means the person is the company's only member, since they belong to
      // it.
      if (solos.paso() && solos.entero(0) == 1) perfil["solas"].push_back(*empresa);
    }
    // eliminar_en appears only while a deletion is scheduled.
    if (c.yo.eliminarEn) perfil["eliminar_en"] = *c.yo.eliminarEn;
    c.json(perfil);
  });

  patch("/api/perfil", [](Ctx& c) {
    const json cuerpo = cuerpoJson(c.req);
    const std::string nombre = recortar(textoDe(cuerpo, "nombre").value_or(""));
    if (nombre.empty()) throw ErrorHttp(400, "El nombre no puede estar vacío.");
    // The 255 limit counts bytes of the trimmed name.
    if (nombre.size() > 255) throw ErrorHttp(400, "El nombre es demasiado largo.");
    c.db().ejecutar("UPDATE personas SET nombre = ?1 WHERE id = ?2", nombre, c.yo.id);
    c.json(json{{"ok", true}, {"nombre", nombre}});
  });

  post("/api/cuenta/eliminar/codigo", [this](Ctx& c) {
    // Each request makes a new 6-digit code that replaces any earlier one, resets the attempt
    // counter and restarts the 15 minutes.
    const std::string codigo = codigoNumerico(6);
    c.db().ejecutar("UPDATE personas SET codigo_eliminar = ?1, codigo_vence = ?2, codigo_intentos = 0 WHERE id = ?3", codigo,
                    ahora() + kValidezCodigo, c.yo.id);
    // The code is stored before the mail is written, so if writing to the outbox fails the new
    // code is already saved and the earlier one is gone.
    enviarCorreo(buzon(), c.yo.correo, "Código para eliminar su cuenta de Vexo",
                 "Su código para confirmar la eliminación de su cuenta es: " + codigo +
                     "\n\nVence en 15 minutos. Si usted no lo pidió, ignore este mensaje.");
    c.ok();
  });

  post("/api/cuenta/eliminar", [](Ctx& c) {
    const json cuerpo = cuerpoJson(c.req);
    const std::string codigo = recortar(textoDe(cuerpo, "codigo").value_or(""));
    // COALESCE turns a cleared or never-sent code into '' and 0, which the empty check then
    // rejects.
    auto q = c.db().q("SELECT COALESCE(codigo_eliminar, ''), COALESCE(codigo_vence, 0) FROM personas WHERE id = ?1",
                      c.yo.id);
    // Any failing condition takes the same path: missing row, wrong length, no stored code, expiry
    // passed, or a different code.
    if (!q.paso() || codigo.size() != 6 || q.texto(0).empty() || q.entero(1) < ahora() || !iguales(q.texto(0), codigo)) {
      // The counter starts at 0. The first to fourth wrong attempts raise it to 1 through 4; the
      // fifth reaches 5, which is at least kIntentosCodigo, and clears the code. Nothing changes
      // when no code is stored.
      c.db().ejecutar(
          "UPDATE personas SET codigo_intentos = codigo_intentos + 1, codigo_eliminar = CASE WHEN codigo_intentos + 1 "
          ">= ?1 THEN NULL ELSE codigo_eliminar END WHERE id = ?2 AND codigo_eliminar IS NOT NULL",
          kIntentosCodigo, c.yo.id);
      throw ErrorHttp(400, "Código incorrecto.");
    }
    // 30 × 24 × 3600 = 2,592,000 seconds from now.
    const int64_t cuando = ahora() + kDiasEliminacion * 24 * 3600;
    // The code is cleared together with scheduling, so it cannot be used a second time.
    c.db().ejecutar("UPDATE personas SET eliminar_en = ?1, codigo_eliminar = NULL, codigo_vence = NULL WHERE id = ?2",
                    cuando, c.yo.id);
    c.json(json{{"ok", true}, {"eliminar_en", cuando}});
  });

  del("/api/cuenta/eliminar", [](Ctx& c) {
    // Cancelling needs no code. It only clears the date, and repeating it changes nothing.
    c.db().ejecutar("UPDATE personas SET eliminar_en = NULL WHERE id = ?1", c.yo.id);
    c.ok();
  });

  // The web pages the client's profile opens in the browser.
  servidor_.Get("/profile", [](const httplib::Request&, httplib::Response& res) {
    paginaWeb(res, "Contraseña y verificación en dos pasos",
              "<p>Este es el servicio de referencia de Vexo. Aquí la contraseña de una persona se cambia "
              "desde la consola, con la orden <code>vexo-servicio persona CORREO NOMBRE</code>, que lee la "
              "nueva contraseña de la entrada estándar.</p>"
              "<p>La verificación en dos pasos no está disponible en este servicio: todas las cuentas la "
              "tienen apagada.</p>");
  });
  servidor_.Get("/privacidad", [](const httplib::Request&, httplib::Response& res) {
    paginaWeb(res, "Privacidad",
              "<p>Vexo guarda sus archivos, su nombre y su correo para prestarle el servicio. No los vende "
              "ni los comparte con terceros.</p>"
              "<p>El asistente solo lee los archivos de las áreas que un administrador de su empresa activó "
              "para la IA; el texto de esos archivos se envía a los proveedores de inteligencia artificial "
              "que se le indican antes de activarla.</p>"
              "<p>Puede eliminar su cuenta desde Perfil en la aplicación: después del plazo indicado se "
              "borran sus archivos, enlaces y conversaciones.</p>");
  });
  servidor_.Get("/terminos", [](const httplib::Request&, httplib::Response& res) {
    paginaWeb(res, "Términos",
              "<p>Al usar Vexo usted acepta guardar en el servicio solo archivos que tiene derecho a "
              "guardar y compartir, y no usarlo para dañar a otras personas.</p>"
              "<p>El espacio de cada persona está limitado por su plan. Lo que sube al espacio de una "
              "empresa pertenece a esa empresa.</p>");
  });
}

}  // namespace vexo
