/*
 * Loads file and folder rows and decides who sees them in which scope: own (ambito ''), company
 * ('nas', matched on empresa_id) or shared (someone else's own item reached through a compartidos
 * row). Every loader selects kColumnasItem and passes the cursor to leerItem, so the column list
 * and the index reads must change together. itemVisible is the gate that item ids pass through,
 * and destino reuses it to check a target folder before crearItem inserts with the Destino it
 * built.
 */
#include "items.h"

#include <set>

#include "auth.h"

namespace vexo {

// COALESCE turns a NULL blob into an empty string, so Item::blob is "" for folders and for files
// with no stored bytes.
const char* const kColumnasItem =
    "i.id, i.persona_id, i.empresa_id, i.ambito, i.carpeta_id, i.tipo, i.nombre, i.tamano, "
    "COALESCE(i.blob, ''), i.preview, i.area_id, i.actualizado";

// A missing or empty value means the person's own files; only these two exact lowercase words
// select another scope.
Ambito ambitoDe(const std::optional<std::string>& texto) {
  if (!texto || texto->empty()) return Ambito::Propio;
  if (*texto == "compartido") return Ambito::Compartido;
  if (*texto == "nas") return Ambito::Nas;
  throw ErrorHttp(400, "El ámbito no es válido.");
}

std::string nombreAmbito(Ambito a) {
  switch (a) {
    case Ambito::Compartido:
      return "compartido";
    case Ambito::Nas:
      return "nas";
    default:
      return "";
  }
}

Item leerItem(const Consulta& c) {
  Item i;
  i.id = c.entero(0);
  i.persona = c.entero(1);
  i.empresa = c.enteroNulo(2);
  i.ambito = c.texto(3);
  i.carpeta = c.enteroNulo(4);
  i.esCarpeta = c.texto(5) == "folder";
  i.nombre = c.texto(6);
  i.tamano = c.entero(7);
  i.blob = c.texto(8);
  i.preview = c.texto(9);
  i.area = c.enteroNulo(10);
  i.actualizado = c.entero(11);
  return i;
}

std::optional<Item> itemPorId(Db& db, int64_t id) {
  auto c = db.q(std::string("SELECT ") + kColumnasItem + " FROM items i WHERE i.id = ?1", id);
  if (!c.paso()) return std::nullopt;
  return leerItem(c);
}

std::optional<Item> itemPorPreview(Db& db, const std::string& preview) {
  auto c = db.q(std::string("SELECT ") + kColumnasItem + " FROM items i WHERE i.preview = ?1", preview);
  if (!c.paso()) return std::nullopt;
  return leerItem(c);
}

// The recursive CTE climbs carpeta_id links from the item to the root, and UNION drops repeated
// rows, so a loop in the links cannot recurse forever. A share on any row of that chain counts
// unless the recipient blocked its sharer: if folder 5 holding file 9 is shared with person 2,
// compartidoCon(db, 9, 2) is true.
bool compartidoCon(Db& db, int64_t item, int64_t persona) {
  auto c = db.q(R"SQL(
    WITH RECURSIVE cadena(id, padre) AS (
      SELECT id, carpeta_id FROM items WHERE id = ?1
      UNION
      SELECT i.id, i.carpeta_id FROM items i JOIN cadena c ON i.id = c.padre
    )
    SELECT 1 FROM compartidos s JOIN cadena c ON s.item_id = c.id
    WHERE s.para_id = ?2
      AND NOT EXISTS (SELECT 1 FROM bloqueos b WHERE b.persona_id = ?2 AND b.bloqueado_id = s.de_id)
    LIMIT 1)SQL",
                item, persona);
  return c.paso();
}

// Reloads the row by id, so a caller's copy never decides visibility. The company scope needs
// yo.empresa set and equal to the row's empresa_id; the shared scope needs ambito '' and another
// owner, so owners never see their own items there.
std::optional<Item> itemVisible(Db& db, const Persona& yo, Ambito a, int64_t id) {
  auto item = itemPorId(db, id);
  if (!item) return std::nullopt;
  switch (a) {
    case Ambito::Propio:
      if (item->ambito == "" && item->persona == yo.id) return item;
      break;
    case Ambito::Nas:
      if (item->ambito == "nas" && yo.empresa && item->empresa == yo.empresa) return item;
      break;
    case Ambito::Compartido:
      if (item->ambito == "" && item->persona != yo.id && compartidoCon(db, item->id, yo.id)) return item;
      break;
  }
  return std::nullopt;
}

// Only item.id is used; the scopes are tried in the order own, company, shared, and the first
// match wins.
std::optional<Ambito> ambitoVisible(Db& db, const Persona& yo, const Item& item) {
  for (Ambito a : {Ambito::Propio, Ambito::Nas, Ambito::Compartido}) {
    if (itemVisible(db, yo, a, item.id)) return a;
  }
  return std::nullopt;
}

// Only the owner changes own items, and any member of the company changes company items; nothing
// seen as shared may be changed.
bool puedeCambiar(const Persona& yo, Ambito a, const Item& item) {
  switch (a) {
    case Ambito::Propio:
      return item.persona == yo.id;
    case Ambito::Nas:
      return yo.empresa && item.empresa == yo.empresa;
    default:
      return false;
  }
}

bool esImagen(const std::string& nombre) {
  static const std::set<std::string> kImagenes = {"png", "jpg", "jpeg", "gif", "webp", "bmp"};
  return kImagenes.count(extension(nombre)) > 0;
}

std::string vistaDe(const Item& item) {
  static const std::set<std::string> kTextos = {"txt", "md", "csv", "json", "log", "xml", "html", "css",
                                                "js",  "py", "c",   "cpp",  "h",   "ini", "yaml", "yml"};
  if (item.esCarpeta) return "";
  if (esImagen(item.nombre)) return "imagen";
  // Images qualify at any size, but text extensions only up to 5 * 1024 * 1024 bytes, so a 6 MB
  // .log gets no vista.
  if (kTextos.count(extension(item.nombre)) && item.tamano <= 5 * 1024 * 1024) return "texto";
  return "";
}

json itemJson(const Item& item, const Persona& yo, Ambito a) {
  json j{
      {"id", std::to_string(item.id)},
      {"name", item.nombre},
      {"type", item.esCarpeta ? "folder" : "file"},
      {"size", item.tamano},
      {"preview", item.preview},
      {"propio", item.persona == yo.id},
      {"area_id", item.area ? json(std::to_string(*item.area)) : json(nullptr)},
      {"ambito", nombreAmbito(a)},
      {"updated_at", isoUtc(item.actualizado)},
  };
  if (!item.esCarpeta && esImagen(item.nombre)) j["img_preview"] = "storage/thumbs/" + item.preview + ".png";
  if (auto vista = vistaDe(item); !vista.empty()) j["vista"] = vista;
  return j;
}

// Own scope leaves empresa empty and ambito "", company scope fills both from yo. The root is a
// valid target except in the shared scope, where the caller's raizCompartida text becomes the 400.
Destino destino(Db& db, const Persona& yo, Ambito a, const std::optional<std::string>& carpetaTexto,
                const char* raizCompartida) {
  if (a == Ambito::Nas && !yo.empresa) throw ErrorHttp(404, "No pertenece a ninguna empresa.");
  Destino d;
  d.dueno = yo.id;
  if (a == Ambito::Nas) {
    d.empresa = yo.empresa;
    d.ambito = "nas";
  }
  if (!carpetaTexto || carpetaTexto->empty()) {
    if (a == Ambito::Compartido) throw ErrorHttp(400, raizCompartida);
    return d;
  }
  auto id = idDeTexto(*carpetaTexto);
  auto carpeta = id ? itemVisible(db, yo, a, *id) : std::nullopt;
  if (!carpeta || !carpeta->esCarpeta) throw ErrorHttp(404, "La carpeta no existe.");
  d.carpeta = carpeta->id;
  if (a == Ambito::Compartido) d.dueno = carpeta->persona;  // lands in the owner's tree
  return d;
}

std::string nombreValido(const std::optional<std::string>& texto) { return nombreSubido(recortar(texto.value_or(""))); }

std::string nombreSubido(const std::string& nombre) {
  // Only the blank test trims; the name returned keeps its outer spaces, and the 255 limit counts
  // bytes, not characters.
  if (recortar(nombre).empty()) throw ErrorHttp(400, "El nombre no puede estar vacío.");
  if (nombre.size() > 255) throw ErrorHttp(400, "El nombre es demasiado largo.");
  if (nombre == "." || nombre == ".." || nombre.find('/') != std::string::npos ||
      nombre.find('\0') != std::string::npos)
    throw ErrorHttp(400, "El nombre no es válido.");
  return nombre;
}

int64_t crearItem(Db& db, const Destino& d, bool esCarpeta, const std::string& nombre, int64_t tamano,
                  const std::string& blob, int64_t actualizado) {
  std::optional<std::string> rutaBlob;
  if (!blob.empty()) rutaBlob = blob;
  // An empty blob goes in as NULL, and each new item gets a fresh preview token from
  // aleatorio(12), which share links and thumbnail paths are built from.
  db.ejecutar(
      "INSERT INTO items (persona_id, empresa_id, ambito, carpeta_id, tipo, nombre, tamano, blob, preview, "
      "actualizado) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      d.dueno, d.empresa, d.ambito, d.carpeta, esCarpeta ? "folder" : "file", nombre, tamano, rutaBlob, aleatorio(12),
      actualizado);
  return db.ultimoId();
}

}  // namespace vexo
