// The assistant. It answers deterministically from the full-text index of the
// files in the areas enabled for reading (indice_ia), names the files it used,
// and "Cree un documento de …" writes a real document into the person's files.
#include <fstream>
#include <regex>
#include <sstream>

#include "auth.h"
#include "indice_ia.h"
#include "items.h"
#include "servicio.h"

namespace vexo {

namespace {

// Upper limit of hits that buscarIa may return for one question, used for both search answers and
// documents.
constexpr size_t kMaxFuentes = 10;
// Bytes of each file's text copied into a created document, before the ellipsis.
constexpr size_t kMaxExtracto = 1500;

// Moves the cut back past UTF-8 continuation bytes (10xxxxxx) so no character is split, then adds
// "…". The result can therefore be up to maximo + 3 bytes. For example, "añb" cut at 2 lands
// inside ñ, steps back to 1, and gives "a…".
std::string cortarUtf8(const std::string& texto, size_t maximo) {
  if (texto.size() <= maximo) return texto;
  size_t corte = maximo;
  while (corte > 0 && (static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80) --corte;
  return texto.substr(0, corte) + "…";
}

json fuentesJson(const std::vector<HallazgoIa>& hallazgos) {
  json fuentes = json::array();
  for (const auto& h : hallazgos)
    fuentes.push_back(json{{"id", std::to_string(h.item.id)}, {"nombre", h.item.nombre}, {"ambito", nombreAmbito(h.ambito)}});
  return fuentes;
}

// The topic of "Cree un documento de …" (also "crea", "redacte", "sobre"), or
// nullopt when the question asks for no document.
std::optional<std::string> temaDocumento(const std::string& mensaje) {
  // The pattern is anchored at the start and case-insensitive, and its suffix is the topic. "Cree
  // un documento sobre ventas." gives "ventas", while "crea documento" gives an empty topic rather
  // than nullopt, so it is still a request for a document.
  static const std::regex pedido(R"(^\s*(cree|crea|crear|redacte|redacta|escriba|escribe)\s+(un\s+)?documento\b\s*(?:(de|sobre|con)\b)?\s*)",
                                 std::regex::icase);
  std::smatch m;
  if (!std::regex_search(mensaje, m, pedido)) return std::nullopt;
  std::string tema = recortar(m.suffix().str());
  while (!tema.empty() && (tema.back() == '.' || tema.back() == '?' || tema.back() == '!')) tema.pop_back();
  return recortar(tema);
}

// A file name from a topic: no slashes or control characters, at most 80 bytes.
std::string nombreDocumento(const std::string& tema) {
  std::string limpio;
  for (char ch : tema) {
    const auto u = static_cast<unsigned char>(ch);
    // '/', '\\' and control bytes become spaces, so the topic cannot add path separators to the
    // name.
    limpio += (ch == '/' || ch == '\\' || u < 0x20 || u == 0x7F) ? ' ' : ch;
  }
  limpio = recortar(limpio);
  if (limpio.empty()) limpio = "consulta";
  std::string nombre = "Documento - " + limpio;
  // cortarUtf8 appends "…" (3 bytes), which is removed again, so the part before ".md" is at most
  // 80 bytes. A long topic therefore gives a name of at most 83 bytes.
  if (nombre.size() > 80) {
    nombre = cortarUtf8(nombre, 80);
    nombre.resize(nombre.size() - std::string("…").size());
  }
  return nombre + ".md";
}

struct Documento {
  // The JSON entry for the response's creados list, together with the name the reply text quotes.
  json creado;
  std::string nombre;
};

// Writes the document into the root of the person's own files.
Documento crearDocumento(Servicio& s, const Persona& yo, const std::string& tema,
                         const std::vector<HallazgoIa>& hallazgos) {
  std::ostringstream o;
  o << "# " << (tema.empty() ? "Documento" : tema) << "\n\n";
  if (hallazgos.empty()) {
    o << "No encontré archivos sobre este tema en las áreas activadas; complete este documento a mano.\n";
  } else {
    o << "Documento preparado por el asistente de Vexo a partir de " << hallazgos.size()
      << (hallazgos.size() == 1 ? " archivo" : " archivos") << " de las áreas activadas.\n";
    for (const auto& h : hallazgos) {
      // The file's full readable text is preferred; the search fragment is used only when that
      // text is empty after trimming.
      std::string texto = recortar(textoLegible(h.item, s.carpetaBlobs()));
      if (texto.empty()) texto = h.fragmento;
      o << "\n## " << h.item.nombre << "\n\n" << cortarUtf8(texto, kMaxExtracto) << "\n";
    }
  }
  const std::string contenido = o.str();
  const int64_t tamano = static_cast<int64_t>(contenido.size());
  // The owner is read again from the database, so the quota check uses the current quota rather
  // than the one in the session.
  const auto dueno = personaPorId(s.db(), yo.id);
  // The check runs before anything is written to disk, and compares current use plus the new
  // document's size with the quota.
  if (!dueno || espacioUsado(s.db(), yo.id) + tamano > dueno->cuota)
    throw ErrorHttp(413, "No tiene espacio suficiente en su plan.");

  const std::string blob = aleatorio(18);
  {
    std::ofstream f(s.carpetaBlobs() / blob, std::ios::binary | std::ios::trunc);
    f.write(contenido.data(), static_cast<std::streamsize>(contenido.size()));
    f.close();
    // The stream is checked after close(), so errors that only show when the file is flushed are
    // also caught.
    if (!f) throw ErrorHttp(500, "No se pudo guardar el documento.");
  }
  const std::string nombre = nombreDocumento(tema);
  const int64_t id = crearItem(s.db(), Destino{std::nullopt, yo.id, std::nullopt, ""}, false, nombre, tamano, blob, ahora());
  return Documento{json{{"id", std::to_string(id)}, {"nombre", nombre}, {"ambito", nombreAmbito(Ambito::Propio)}}, nombre};
}

// Builds the reply of a plain question from the hit names and their fragments; hits with no
// fragment are listed by name only.
std::string textoBusqueda(const std::vector<HallazgoIa>& hallazgos) {
  if (hallazgos.empty()) return "No encontré archivos relacionados con su consulta en las áreas activadas.";
  std::ostringstream o;
  o << "Encontré " << hallazgos.size() << (hallazgos.size() == 1 ? " archivo relacionado" : " archivos relacionados")
    << " con su consulta:";
  for (const auto& h : hallazgos) {
    o << "\n- " << h.item.nombre;
    if (!h.fragmento.empty()) o << ": " << h.fragmento;
  }
  return o.str();
}

// Reads the columns in the order rol, texto, fuentes, creados. With allow_exceptions false, stored
// JSON that cannot be parsed becomes a discarded value instead of throwing.
json mensajeJson(const Consulta& q) {
  return json{{"rol", q.texto(0)},
              {"texto", q.texto(1)},
              {"fuentes", json::parse(q.texto(2), nullptr, false)},
              {"creados", json::parse(q.texto(3), nullptr, false)}};
}

}  // namespace

void Servicio::rutasIa() {
  // Prepares the index once, when the routes are registered, before any question can arrive.
  prepararIndiceIa(db());

  get("/api/ia/aviso", [](Ctx& c) { c.json(json{{"proveedores", {"OpenAI", "Anthropic"}}}); });

  post("/api/ia/chat", [this](Ctx& c) {
    const json cuerpo = cuerpoJson(c.req);
    const std::string mensaje = recortar(textoDe(cuerpo, "mensaje").value_or(""));
    if (mensaje.empty()) throw ErrorHttp(400, "Escriba su pregunta.");
    // The limit counts bytes of the trimmed message.
    if (mensaje.size() > 8000) throw ErrorHttp(400, "La pregunta es demasiado larga.");
    // The company's ia flag must be 1; a person with no company is refused the same way.
    if (!c.yo.empresa || !c.db().q("SELECT 1 FROM empresas WHERE id = ?1 AND ia = 1", *c.yo.empresa).paso())
      throw ErrorHttp(403, "El asistente no está disponible para su cuenta.");

    bool invalido = false;
    // The area is optional. A malformed id, or an area of another company or one with reading
    // turned off, gets the same 400.
    const auto area = idDe(cuerpo, "area_id", &invalido);
    if (invalido ||
        (area &&
         !c.db().q("SELECT 1 FROM areas WHERE id = ?1 AND empresa_id = ?2 AND leer = 1", *area, *c.yo.empresa).paso()))
      throw ErrorHttp(400, "El asistente no puede leer esa área.");
    // invalido is still false here, because a true value already threw above.
    auto conversacion = idDe(cuerpo, "conversacion_id", &invalido);
    if (invalido ||
        (conversacion &&
         !c.db().q("SELECT 1 FROM conversaciones WHERE id = ?1 AND persona_id = ?2", *conversacion, c.yo.id).paso()))
      throw ErrorHttp(404, "La conversación no existe.");

    // The document's item, a new conversation and both messages are committed together; an error
    // before confirmar, such as the 413 from the quota check, keeps all of them out.
    Db::Transaccion t(c.db());
    std::string texto;
    json fuentes;
    json creados = json::array();
    if (const auto tema = temaDocumento(mensaje)) {
      // When the topic is empty, the whole message is searched instead.
      const auto hallazgos = buscarIa(c.db(), c.yo, area, tema->empty() ? mensaje : *tema, kMaxFuentes);
      const Documento doc = crearDocumento(*this, c.yo, *tema, hallazgos);
      creados.push_back(doc.creado);
      fuentes = fuentesJson(hallazgos);
      std::ostringstream o;
      if (hallazgos.empty()) {
        o << "Creé el documento **" << doc.nombre
          << "**, pero no encontré archivos sobre ese tema en las áreas activadas.";
      } else {
        o << "Creé el documento **" << doc.nombre << "** con lo que encontré en " << hallazgos.size()
          << (hallazgos.size() == 1 ? " archivo:" : " archivos:");
        for (const auto& h : hallazgos) o << "\n- " << h.item.nombre;
      }
      texto = o.str();
    } else {
      const auto hallazgos = buscarIa(c.db(), c.yo, area, mensaje, kMaxFuentes);
      fuentes = fuentesJson(hallazgos);
      texto = textoBusqueda(hallazgos);
    }

    // A new conversation takes the first 80 bytes of the message as its title, without splitting a
    // character.
    if (!conversacion) {
      c.db().ejecutar("INSERT INTO conversaciones (persona_id, titulo, creada) VALUES (?1, ?2, ?3)", c.yo.id,
                      cortarUtf8(mensaje, 80), ahora());
      conversacion = c.db().ultimoId();
    }
    // The user's message is inserted before the assistant's, so ordering by id lists them in the
    // right order.
    c.db().ejecutar("INSERT INTO mensajes (conversacion_id, rol, texto, creado) VALUES (?1, 'usuario', ?2, ?3)",
                    *conversacion, mensaje, ahora());
    c.db().ejecutar(
        "INSERT INTO mensajes (conversacion_id, rol, texto, fuentes, creados, creado) "
        "VALUES (?1, 'asistente', ?2, ?3, ?4, ?5)",
        *conversacion, texto, textoJson(fuentes), textoJson(creados), ahora());
    t.confirmar();
    c.json(json{{"conversacion_id", std::to_string(*conversacion)},
                {"texto", texto},
                {"fuentes", fuentes},
                {"creados", creados}});
  });

  get("/api/ia/conversaciones", [](Ctx& c) {
    // Conversations are sorted by their latest message id. One with no messages gets NULL, which
    // SQLite sorts last in DESC.
    auto q =
        c.db().q("SELECT c.id, c.titulo FROM conversaciones c WHERE c.persona_id = ?1 ORDER BY "
                 "(SELECT MAX(m.id) FROM mensajes m WHERE m.conversacion_id = c.id) DESC, c.id DESC",
                 c.yo.id);
    json lista = json::array();
    while (q.paso()) lista.push_back(json{{"id", std::to_string(q.entero(0))}, {"titulo", q.texto(1)}});
    c.json(lista);
  });

  get(R"(/api/ia/conversaciones/(\d{1,18}))", [](Ctx& c) {
    const int64_t id = *idDeTexto(c.req.matches[1].str());
    // The person check makes someone else's conversation get the same 404 as a missing one.
    auto conv = c.db().q("SELECT titulo FROM conversaciones WHERE id = ?1 AND persona_id = ?2", id, c.yo.id);
    if (!conv.paso()) throw ErrorHttp(404, "La conversación no existe.");
    auto q = c.db().q("SELECT rol, texto, fuentes, creados FROM mensajes WHERE conversacion_id = ?1 ORDER BY id", id);
    json mensajes = json::array();
    while (q.paso()) mensajes.push_back(mensajeJson(q));
    c.json(json{{"id", std::to_string(id)}, {"titulo", conv.texto(0)}, {"mensajes", mensajes}});
  });

  post("/api/ia/reportar", [](Ctx& c) {
    const json cuerpo = cuerpoJson(c.req);
    bool invalido = false;
    const auto conversacion = idDe(cuerpo, "conversacion_id", &invalido);
    // The reported text is not trimmed. It is stored up to 20000 bytes, and the reason up to 2000
    // bytes.
    const std::string texto = textoDe(cuerpo, "texto").value_or("");
    const std::string motivo = recortar(textoDe(cuerpo, "motivo").value_or(""));
    if (motivo.empty()) throw ErrorHttp(400, "Indique el motivo del reporte.");
    // The conversation is optional; when one is given, it must belong to the person.
    if (invalido ||
        (conversacion &&
         !c.db().q("SELECT 1 FROM conversaciones WHERE id = ?1 AND persona_id = ?2", *conversacion, c.yo.id).paso()))
      throw ErrorHttp(404, "La conversación no existe.");
    c.db().ejecutar(
        "INSERT INTO reportes_ia (persona_id, conversacion_id, texto, motivo, creado) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        c.yo.id, conversacion, texto.substr(0, 20000), motivo.substr(0, 2000), ahora());
    c.ok();
  });
}

}  // namespace vexo
