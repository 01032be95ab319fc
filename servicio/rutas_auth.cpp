// Sign-in: password, the browser page with its one-time code (PKCE S256), sign-out and identity.
#include <regex>

#include "auth.h"
#include "freno_ingreso.h"
#include "servicio.h"

namespace vexo {

namespace {

// Seconds a browser sign-in code stays valid: 300 s is five minutes, counted from the moment the
// code is issued.
constexpr int64_t kValidezCodigo = 300;

// A hash to check against when nobody has the given user name, so that the
// answer takes as long as for a real person.
const std::string& hashDeRelleno() {
  // The function-local static is built once, on first use, with a hash of 16 random bytes. Every
  // unknown user name is then checked against that same hash.
  static const std::string hash = hashClave(aleatorio(16));
  return hash;
}

// The person with these credentials, or nullopt. The slow hash check runs
// without the database lock. Throws a 429 while this account or this address
// has to wait after repeated failures; that answer does not look at the password.
std::optional<Persona> comprobarCredenciales(Db& db, FrenoIngreso& freno, const std::string& direccion,
                                             const std::string& usuario, const std::string& clave) {
  // The throttle and the lookup both use the trimmed name, so " ana " and "ana" count as the same
  // account.
  const std::string cuenta = recortar(usuario);
  // The wait is checked before the lookup or any hash. A throttled request therefore costs no
  // hashing, and its result does not depend on whether the password is right.
  if (const int64_t espera = freno.espera(cuenta, direccion, ahora()); espera > 0)
    throw ErrorHttp(429, FrenoIngreso::mensaje(espera));
  std::optional<std::pair<Persona, std::string>> encontrada;
  {
    // The lock lives only inside this block, so it is released before verificarClave runs.
    auto candado = db.bloquear();
    encontrada = personaParaIngreso(db, cuenta);
  }
  bool valida = false;
  if (encontrada)
    valida = verificarClave(encontrada->second, clave);
  else
    verificarClave(hashDeRelleno(), clave);  // as long as for a real person
  if (!valida) {
    // Unknown users and wrong passwords are both recorded as failures, against the account and the
    // address.
    freno.fallo(cuenta, direccion, ahora());
    return std::nullopt;
  }
  // Only the account is passed on success; the address's earlier failures are not cleared here.
  freno.exito(cuenta);
  return encontrada->first;
}

// The parameters the client's browser sign-in carries through the page.
struct Conexion {
  std::string retorno;
  std::string state;
  std::string challenge;
  std::string dispositivo;
};

bool retornoValido(const std::string& uri) {
  static const std::regex kLoopback(R"(^http://(127\.0\.0\.1|\[::1\]):([0-9]{1,5})(/[^#]*)?$)");
  std::smatch m;
  // The length cap runs before the regex, so very long input never reaches the matcher.
  if (uri.size() > 2048 || !std::regex_match(uri, m, kLoopback)) return false;
  // The regex's [^#]* lets spaces, control bytes and non-ASCII bytes through, so they are rejected
  // here byte by byte.
  for (unsigned char c : uri)
    if (c <= 0x20 || c >= 0x7f) return false;
  // std::stoi cannot overflow here, because the pattern allows at most 5 digits. A value such as
  // 99999 or 0 matches the pattern and is refused by the range check.
  const int puerto = std::stoi(m[2].str());
  return puerto >= 1 && puerto <= 65535;
}

bool challengeValido(const std::string& c) {
  // A PKCE S256 challenge is a SHA-256 digest, 32 bytes, in base64url without padding: 32 × 4 / 3
  // rounded up gives exactly 43 characters.
  if (c.size() != 43) return false;
  for (unsigned char ch : c)
    if (!std::isalnum(ch) && ch != '-' && ch != '_') return false;
  return true;
}

// Missing fields become empty strings. redirect_uri and code_challenge must pass their checks,
// state must be 1 to 512 bytes, and dispositivo may be empty but no longer than 64 bytes.
std::optional<Conexion> conexionDe(const Campos& c) {
  Conexion x;
  x.retorno = campo(c, "redirect_uri").value_or("");
  x.state = campo(c, "state").value_or("");
  x.challenge = campo(c, "code_challenge").value_or("");
  x.dispositivo = campo(c, "dispositivo").value_or("");
  if (!retornoValido(x.retorno) || !challengeValido(x.challenge)) return std::nullopt;
  if (x.state.empty() || x.state.size() > 512 || x.dispositivo.size() > 64) return std::nullopt;
  return x;
}

constexpr const char* kEstilo =
    "body{font-family:system-ui,sans-serif;background:#f4f6fb;color:#1c1f2a;display:flex;"
    "justify-content:center;align-items:center;min-height:100vh;margin:0}"
    "main{background:#fff;padding:32px;border-radius:16px;box-shadow:0 4px 24px #0002;width:320px}"
    "h1{color:#3B6CF6;margin-top:0}label{display:block;margin:12px 0 4px}"
    "input{width:100%;box-sizing:border-box;padding:10px;border:1px solid #ccd;border-radius:8px;font-size:15px}"
    "button{margin-top:20px;width:100%;padding:12px;border:0;border-radius:8px;background:#3B6CF6;"
    "color:#fff;font-size:15px;cursor:pointer}.error{color:#b3261e;font-weight:600}";

void pagina(httplib::Response& res, int estado, const std::string& cuerpo) {
  res.status = estado;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Frame-Options", "DENY");
  // The loopback sources in form-action let the browser follow the 302 that the form's post sends
  // to the client's redirect_uri. Framing is denied both by header and by frame-ancestors.
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; "
                 "form-action 'self' http://127.0.0.1:* http://[::1]:*; frame-ancestors 'none'");
  res.set_content(std::string("<!doctype html>\n<html lang=\"es\"><head><meta charset=\"utf-8\">"
                              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                              "<title>Vexo — Iniciar sesión</title><style>") +
                      kEstilo + "</style></head><body><main>" + cuerpo + "</main></body></html>\n",
                  kTipoHtml);
}

void paginaNoValida(httplib::Response& res) {
  pagina(res, 400,
         "<h1>Vexo</h1><p class=\"error\">La solicitud de inicio de sesión no es válida.</p>"
         "<p>Vuelva a Vexo e intente de nuevo.</p>");
}

// Every value that came from the request is escaped with escaparHtml. The hidden fields carry the
// connection parameters through the post, and the password is never written back into the page.
void formulario(httplib::Response& res, const Conexion& x, const std::string& correo, const std::string& error) {
  std::string html = "<h1>Vexo</h1><p>Inicie sesión para conectar Vexo";
  if (!x.dispositivo.empty()) html += " en " + escaparHtml(x.dispositivo);
  html += ".</p>";
  if (!error.empty()) html += "<p class=\"error\" role=\"alert\">" + escaparHtml(error) + "</p>";
  html +=
      "<form method=\"post\" action=\"/app/conectar\">"
      "<label for=\"correo\">Correo electrónico o documento</label>"
      "<input id=\"correo\" name=\"correo\" type=\"text\" autocomplete=\"username\" required autofocus value=\"" +
      escaparHtml(correo) +
      "\">"
      "<label for=\"clave\">Contraseña</label>"
      "<input id=\"clave\" name=\"clave\" type=\"password\" autocomplete=\"current-password\" required>"
      "<input type=\"hidden\" name=\"redirect_uri\" value=\"" +
      escaparHtml(x.retorno) + "\"><input type=\"hidden\" name=\"state\" value=\"" + escaparHtml(x.state) +
      "\"><input type=\"hidden\" name=\"code_challenge\" value=\"" + escaparHtml(x.challenge) +
      "\"><input type=\"hidden\" name=\"dispositivo\" value=\"" + escaparHtml(x.dispositivo) +
      "\"><button type=\"submit\">Iniciar sesión</button></form>";
  pagina(res, 200, html);
}

}  // namespace

void Servicio::rutasAuth() {
  // Registered directly on servidor_ rather than through post(), and wrapped in responder so that
  // an ErrorHttp becomes the response.
  servidor_.Post("/api/auth/login", [this](const httplib::Request& req, httplib::Response& res) {
    responder(res, [&] {
      const json cuerpo = cuerpoJson(req);
      const auto usuario = textoDe(cuerpo, "username");
      const auto clave = textoDe(cuerpo, "password");
      if (!usuario || !clave || recortar(*usuario).empty() || clave->empty())
        throw ErrorHttp(400, "Escriba su correo y su contraseña.");
      auto persona = comprobarCredenciales(*db_, freno_, req.remote_addr, *usuario, *clave);
      // An unknown user and a wrong password get the same 400 and the same message.
      if (!persona) throw ErrorHttp(400, "Correo o contraseña incorrectos.");
      // The lock is taken only after comprobarCredenciales has released its own, and covers
      // creating the session.
      auto candado = db_->bloquear();
      const std::string token = abrirSesion(*db_, persona->id);
      responderJson(res, json{{"token", token}, {"user", usuarioJson(*persona)}});
    });
  });

  post("/api/auth/logout", [](Ctx& c) {
    // Revokes only the token of the current request; other sessions of the same person stay open.
    revocarSesion(c.db(), c.token);
    c.ok();
  });

  get("/api/user", [](Ctx& c) {
    json usuario = usuarioJson(c.yo);
    auto empresa = nombreEmpresa(c.db(), c.yo.empresa);
    // A person with no company gets "empresa": null instead of an object.
    usuario["empresa"] = empresa ? json{{"nombre", *empresa}} : json(nullptr);
    c.json(usuario);
  });

  servidor_.Get("/app/conectar", [](const httplib::Request& req, httplib::Response& res) {
    auto x = conexionDe(campos(req));
    // Invalid parameters get the 400 page without a form, so no password is ever asked for a
    // return address that was refused.
    if (!x) return paginaNoValida(res);
    formulario(res, *x, "", "");
  });

  servidor_.Post("/app/conectar", [this](const httplib::Request& req, httplib::Response& res) {
    const Campos c = campos(req);
    // The hidden fields come back from the browser, so they are validated again exactly as on GET.
    auto x = conexionDe(c);
    if (!x) return paginaNoValida(res);
    const std::string correo = campo(c, "correo").value_or("");
    const std::string clave = campo(c, "clave").value_or("");
    std::optional<Persona> persona;
    try {
      // With an empty name or password no check runs, no failure is recorded, and the form shows
      // the generic error.
      if (!recortar(correo).empty() && !clave.empty())
        persona = comprobarCredenciales(*db_, freno_, req.remote_addr, correo, clave);
    } catch (const ErrorHttp& e) {
      // The 429 thrown by the throttle is shown on the form with its wait message, instead of as
      // an error status.
      return formulario(res, *x, correo, e.what());
    }
    if (!persona) return formulario(res, *x, correo, "Correo o contraseña incorrectos.");

    // The client receives the raw code, while only its SHA-256 is stored, so the table alone
    // cannot be used to redeem a code.
    const std::string codigo = aleatorio(32);
    {
      auto candado = db_->bloquear();
      // Rows whose expiry is more than an hour in the past are purged on each new sign-in.
      db_->ejecutar("DELETE FROM codigos_ingreso WHERE vence < ?1", ahora() - 3600);
      db_->q("INSERT INTO codigos_ingreso (hash, persona_id, challenge, dispositivo, vence) "
             "VALUES (?1, ?2, ?3, ?4, ?5)")
          .ligarBlob(1, sha256(codigo))
          .ligar(2, persona->id)
          .ligar(3, x->challenge)
          .ligar(4, x->dispositivo)
          .ligar(5, ahora() + kValidezCodigo)
          .ejecutar();
    }
    const char separador = x->retorno.find('?') == std::string::npos ? '?' : '&';
    res.status = 302;
    res.set_header("Cache-Control", "no-store");
    res.set_header("Location",
                   x->retorno + separador + "code=" + codificarUrl(codigo) + "&state=" + codificarUrl(x->state));
  });

  servidor_.Post("/api/app/token", [this](const httplib::Request& req, httplib::Response& res) {
    responder(res, [&] {
      const json cuerpo = cuerpoJson(req);
      const auto codigo = textoDe(cuerpo, "code");
      const auto verifier = textoDe(cuerpo, "code_verifier");
      // Every failure throws this single error, so the answer does not tell an unknown code from a
      // spent, expired or mismatched one.
      const ErrorHttp invalido(400, "Código no válido o vencido.");
      if (!codigo || !verifier || codigo->empty()) throw invalido;

      // The lock is held through lookup, spending and session creation, so two concurrent
      // exchanges of one code cannot both see usado as 0.
      auto candado = db_->bloquear();
      const std::string hash = sha256(*codigo);
      auto q = db_->q(
          "SELECT persona_id, challenge, vence, usado, COALESCE(dispositivo, '') FROM codigos_ingreso "
          "WHERE hash = ?1");
      q.ligarBlob(1, hash);
      if (!q.paso()) throw invalido;
      const int64_t personaId = q.entero(0);
      const std::string challenge = q.texto(1);
      const int64_t vence = q.entero(2);
      const bool usado = q.entero(3) != 0;
      const std::string dispositivo = q.texto(4);
      // Every exchange attempt spends the code, also a failed one.
      auto gastar = db_->q("UPDATE codigos_ingreso SET usado = 1 WHERE hash = ?1");
      gastar.ligarBlob(1, hash);
      gastar.ejecutar();
      // The used and expiry checks run after the code has been spent, so even a request with an
      // expired code leaves the row marked as used.
      if (usado || vence < ahora()) throw invalido;
      // PKCE verifiers are 43 to 128 characters. challengeDe derives a challenge from the
      // verifier, and the result is compared with the challenge stored when the code was issued.
      if (verifier->size() < 43 || verifier->size() > 128 || !iguales(challengeDe(*verifier), challenge))
        throw invalido;
      auto persona = personaPorId(*db_, personaId);
      // The person may have been removed since the code was issued; the same generic error is
      // returned then.
      if (!persona) throw invalido;
      // The session carries the device name stored with the code, or an empty string when none was
      // given.
      const std::string token = abrirSesion(*db_, persona->id, dispositivo);
      responderJson(res, json{{"token", token}, {"user", usuarioJson(*persona)}});
    });
  });
}

}  // namespace vexo
