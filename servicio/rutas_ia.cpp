// The assistant. It answers deterministically: it lists the files of the areas
// enabled for reading whose name or text matches the words of the question.
#include <fstream>
#include <set>
#include <sstream>

#include "items.h"
#include "servicio.h"

namespace vexo {

namespace {

constexpr size_t kMaxFuentes = 10;
constexpr int64_t kMaxTextoLeido = 256 * 1024;

// Lower case without the Spanish accents, so "Reunión" matches "reunion".
std::string plegar(std::string_view texto) {
  static const std::pair<const char*, char> kAcentos[] = {{"á", 'a'}, {"é", 'e'}, {"í", 'i'}, {"ó", 'o'}, {"ú", 'u'},
                                                          {"ü", 'u'}, {"ñ", 'n'}, {"Á", 'a'}, {"É", 'e'}, {"Í", 'i'},
                                                          {"Ó", 'o'}, {"Ú", 'u'}, {"Ü", 'u'}, {"Ñ", 'n'}};
  std::string salida;
  for (size_t i = 0; i < texto.size();) {
    bool hecho = false;
    for (const auto& [acento, letra] : kAcentos) {
      if (texto.substr(i, 2) == acento) {
        salida += letra;
        i += 2;
        hecho = true;
        break;
      }
    }
    if (!hecho) salida += static_cast<char>(std::tolower(static_cast<unsigned char>(texto[i++])));
  }
  return salida;
}

std::vector<std::string> palabras(const std::string& pregunta) {
  static const std::set<std::string> kVacias = {
      "los",    "las",   "del",   "una",       "unos",        "unas",     "que",    "por",   "para",
      "con",    "sus",   "mis",   "como",      "cual",        "donde",    "hay",    "sobre", "busque",
      "buscar", "cree",  "crear", "documento", "archivo",     "archivos", "todo",   "todos", "esta",
      "este",   "estos", "esas",  "esos",      "informacion", "necesito", "quiero", "dame"};
  std::vector<std::string> salida;
  std::string actual;
  const std::string plegada = plegar(pregunta) + " ";
  for (char ch : plegada) {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      actual += ch;
    } else {
      if (actual.size() >= 3 && !kVacias.count(actual)) salida.push_back(actual);
      actual.clear();
    }
  }
  return salida;
}

std::string leerInicio(const std::filesystem::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::string texto(static_cast<size_t>(kMaxTextoLeido), '\0');
  f.read(texto.data(), static_cast<std::streamsize>(texto.size()));
  texto.resize(static_cast<size_t>(std::max<std::streamsize>(0, f.gcount())));
  return texto;
}

std::string cortarUtf8(const std::string& texto, size_t maximo) {
  if (texto.size() <= maximo) return texto;
  size_t corte = maximo;
  while (corte > 0 && (static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80) --corte;
  return texto.substr(0, corte) + "…";
}

// The files of the readable areas (or of the one area asked for) that `yo` can
// see and whose name or text holds a word of the question.
json buscarFuentes(Db& db, const Persona& yo, std::optional<int64_t> area, const std::string& pregunta,
                   const std::filesystem::path& blobs) {
  const auto buscadas = palabras(pregunta);
  json fuentes = json::array();
  if (buscadas.empty()) return fuentes;
  auto q = db.q(std::string(R"SQL(
      WITH RECURSIVE en_area(id) AS (
        SELECT it.id FROM items it JOIN areas a ON a.id = it.area_id
        WHERE a.empresa_id = ?1 AND a.leer = 1 AND (?2 IS NULL OR a.id = ?2)
        UNION
        SELECT hijo.id FROM items hijo JOIN en_area e ON hijo.carpeta_id = e.id
      )
      SELECT )SQL") +
                    kColumnasItem +
                    " FROM items i JOIN en_area e ON e.id = i.id WHERE i.tipo = 'file' ORDER BY i.nombre, i.id",
                *yo.empresa, area);
  while (q.paso() && fuentes.size() < kMaxFuentes) {
    const Item item = leerItem(q);
    const auto ambito = ambitoVisible(db, yo, item);
    if (!ambito) continue;
    std::string donde = plegar(item.nombre);
    if (vistaDe(item) == "texto" && !item.blob.empty()) donde += " " + plegar(leerInicio(blobs / item.blob));
    bool coincide = false;
    for (const auto& p : buscadas) coincide = coincide || donde.find(p) != std::string::npos;
    if (coincide)
      fuentes.push_back(
          json{{"id", std::to_string(item.id)}, {"nombre", item.nombre}, {"ambito", nombreAmbito(*ambito)}});
  }
  return fuentes;
}

json mensajeJson(const Consulta& q) {
  return json{{"rol", q.texto(0)},
              {"texto", q.texto(1)},
              {"fuentes", json::parse(q.texto(2), nullptr, false)},
              {"creados", json::parse(q.texto(3), nullptr, false)}};
}

}  // namespace

void Servicio::rutasIa() {
  get("/api/ia/aviso", [](Ctx& c) { c.json(json{{"proveedores", {"OpenAI", "Anthropic"}}}); });

  post("/api/ia/chat", [this](Ctx& c) {
    const json cuerpo = cuerpoJson(c.req);
    const std::string mensaje = recortar(textoDe(cuerpo, "mensaje").value_or(""));
    if (mensaje.empty()) throw ErrorHttp(400, "Escriba su pregunta.");
    if (mensaje.size() > 8000) throw ErrorHttp(400, "La pregunta es demasiado larga.");
    if (!c.yo.empresa || !c.db().q("SELECT 1 FROM empresas WHERE id = ?1 AND ia = 1", *c.yo.empresa).paso())
      throw ErrorHttp(403, "El asistente no está disponible para su cuenta.");

    bool invalido = false;
    const auto area = idDe(cuerpo, "area_id", &invalido);
    if (invalido ||
        (area &&
         !c.db().q("SELECT 1 FROM areas WHERE id = ?1 AND empresa_id = ?2 AND leer = 1", *area, *c.yo.empresa).paso()))
      throw ErrorHttp(400, "El asistente no puede leer esa área.");
    auto conversacion = idDe(cuerpo, "conversacion_id", &invalido);
    if (invalido ||
        (conversacion &&
         !c.db().q("SELECT 1 FROM conversaciones WHERE id = ?1 AND persona_id = ?2", *conversacion, c.yo.id).paso()))
      throw ErrorHttp(404, "La conversación no existe.");

    const json fuentes = buscarFuentes(c.db(), c.yo, area, mensaje, carpetaBlobs());

    std::string texto;
    if (fuentes.empty()) {
      texto = "No encontré archivos relacionados con su consulta en las áreas activadas.";
    } else {
      std::ostringstream o;
      o << "Encontré " << fuentes.size() << (fuentes.size() == 1 ? " archivo relacionado" : " archivos relacionados")
        << " con su consulta:";
      for (const auto& f : fuentes) o << "\n- " << f["nombre"].get<std::string>();
      texto = o.str();
    }

    Db::Transaccion t(c.db());
    if (!conversacion) {
      c.db().ejecutar("INSERT INTO conversaciones (persona_id, titulo, creada) VALUES (?1, ?2, ?3)", c.yo.id,
                      cortarUtf8(mensaje, 80), ahora());
      conversacion = c.db().ultimoId();
    }
    c.db().ejecutar("INSERT INTO mensajes (conversacion_id, rol, texto, creado) VALUES (?1, 'usuario', ?2, ?3)",
                    *conversacion, mensaje, ahora());
    c.db().ejecutar(
        "INSERT INTO mensajes (conversacion_id, rol, texto, fuentes, creados, creado) "
        "VALUES (?1, 'asistente', ?2, ?3, '[]', ?4)",
        *conversacion, texto, textoJson(fuentes), ahora());
    t.confirmar();
    c.json(json{{"conversacion_id", std::to_string(*conversacion)},
                {"texto", texto},
                {"fuentes", fuentes},
                {"creados", json::array()}});
  });

  get("/api/ia/conversaciones", [](Ctx& c) {
    auto q =
        c.db().q("SELECT id, titulo FROM conversaciones WHERE persona_id = ?1 ORDER BY creada DESC, id DESC", c.yo.id);
    json lista = json::array();
    while (q.paso()) lista.push_back(json{{"id", std::to_string(q.entero(0))}, {"titulo", q.texto(1)}});
    c.json(lista);
  });

  get(R"(/api/ia/conversaciones/(\d{1,18}))", [](Ctx& c) {
    const int64_t id = *idDeTexto(c.req.matches[1].str());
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
    const std::string texto = textoDe(cuerpo, "texto").value_or("");
    const std::string motivo = recortar(textoDe(cuerpo, "motivo").value_or(""));
    if (motivo.empty()) throw ErrorHttp(400, "Indique el motivo del reporte.");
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
