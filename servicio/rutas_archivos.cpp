// Files and folders: listing, new folders, renaming, deleting, download and share links,
// areas and reports.
#include <filesystem>

#include "indice_ia.h"
#include "items.h"
#include "servicio.h"

namespace vexo {

namespace {

constexpr const char* kNoExiste = "El elemento no existe.";
constexpr const char* kSinPermiso = "No tiene permiso para cambiar este elemento.";

std::vector<Item> leerItems(Consulta c) {
  std::vector<Item> items;
  while (c.paso()) items.push_back(leerItem(c));
  return items;
}

// With a folder id, the children of that folder are listed once the folder is visible in the
// scope. At the root, own and company scopes list parentless rows of that scope; the shared scope
// lists every item shared directly with yo at any depth, skipping sharers yo blocked.
json listar(Db& db, const Persona& yo, Ambito a, const std::optional<std::string>& carpetaTexto) {
  if (a == Ambito::Nas && !yo.empresa) throw ErrorHttp(404, "No pertenece a ninguna empresa.");
  const std::string columnas = std::string("SELECT ") + kColumnasItem + " FROM items i ";
  // tipo = 'file' is 0 for folders, so folders come first, then names case-insensitively, with the
  // id settling equal names.
  const std::string orden = " ORDER BY i.tipo = 'file', i.nombre COLLATE NOCASE, i.id";
  std::vector<Item> items;
  if (carpetaTexto && !carpetaTexto->empty()) {
    auto id = idDeTexto(*carpetaTexto);
    auto carpeta = id ? itemVisible(db, yo, a, *id) : std::nullopt;
    if (!carpeta || !carpeta->esCarpeta) throw ErrorHttp(404, "La carpeta no existe.");
    items = leerItems(db.q(columnas + "WHERE i.carpeta_id = ?1" + orden, carpeta->id));
  } else if (a == Ambito::Propio) {
    items =
        leerItems(db.q(columnas + "WHERE i.carpeta_id IS NULL AND i.ambito = '' AND i.persona_id = ?1" + orden, yo.id));
  } else if (a == Ambito::Nas) {
    items = leerItems(
        db.q(columnas + "WHERE i.carpeta_id IS NULL AND i.ambito = 'nas' AND i.empresa_id = ?1" + orden, *yo.empresa));
  } else {
    items = leerItems(db.q(columnas +
                               "JOIN compartidos s ON s.item_id = i.id WHERE s.para_id = ?1 AND NOT EXISTS "
                               "(SELECT 1 FROM bloqueos b WHERE b.persona_id = ?1 AND b.bloqueado_id = s.de_id)" +
                               orden,
                           yo.id));
  }
  json lista = json::array();
  for (const auto& item : items) lista.push_back(itemJson(item, yo, a));
  return lista;
}

// The item named by the field "id" in scope `a`, or a 404.
Item itemPedido(Ctx& c, Ambito a, const std::optional<std::string>& idTexto) {
  auto id = idTexto ? idDeTexto(*idTexto) : std::nullopt;
  auto item = id ? itemVisible(c.db(), c.yo, a, *id) : std::nullopt;
  if (!item) throw ErrorHttp(404, kNoExiste);
  return *item;
}

}  // namespace

void Servicio::rutasArchivos() {
  get("/api/files", [](Ctx& c) {
    const Campos f = campos(c.req);
    c.json(listar(c.db(), c.yo, ambitoDe(campo(f, "ambito")), campo(f, "carpeta_id")));
  });

  post("/api/files/folder", [](Ctx& c) {
    const Campos f = campos(c.req);
    const Ambito a = ambitoDe(campo(f, "ambito"));
    const std::string nombre = nombreValido(campo(f, "name"));
    const Destino d = destino(c.db(), c.yo, a, campo(f, "carpeta_id"), "No puede crear carpetas aquí.");
    const int64_t id = crearItem(c.db(), d, true, nombre, 0, "", ahora());
    c.json(json{{"id", std::to_string(id)}});
  });

  post("/api/files/rename", [](Ctx& c) {
    const Campos f = campos(c.req);
    const Ambito a = ambitoDe(campo(f, "ambito"));
    const Item item = itemPedido(c, a, campo(f, "id"));
    // The name is checked before the permission, so an invalid name gives 400 even to someone who
    // would get 403.
    const std::string nombre = nombreValido(campo(f, "name"));
    if (!puedeCambiar(c.yo, a, item)) throw ErrorHttp(403, kSinPermiso);
    c.db().ejecutar("UPDATE items SET nombre = ?1, actualizado = ?2 WHERE id = ?3", nombre, ahora(), item.id);
    c.ok();
  });

  del("/api/files", [this](Ctx& c) {
    const Campos f = campos(c.req);
    const Ambito a = ambitoDe(campo(f, "ambito"));
    const Item item = itemPedido(c, a, campo(f, "id"));
    if (!puedeCambiar(c.yo, a, item)) throw ErrorHttp(403, kSinPermiso);
    // Only empty folders are deleted, so this route never leaves child rows or their blobs behind.
    if (item.esCarpeta && c.db().q("SELECT 1 FROM items WHERE carpeta_id = ?1 LIMIT 1", item.id).paso())
      throw ErrorHttp(400, "La carpeta no está vacía.");
    // The row goes first; a blob file that cannot be removed is ignored through the error_code,
    // and the request still succeeds.
    c.db().ejecutar("DELETE FROM items WHERE id = ?1", item.id);
    if (!item.blob.empty()) {
      std::error_code ec;
      std::filesystem::remove(carpetaBlobs() / item.blob, ec);
    }
    c.ok();
  });

  get("/api/files/download", [this](Ctx& c) {
    const Campos f = campos(c.req);
    const Ambito a = ambitoDe(campo(f, "ambito"));
    const Item item = itemPedido(c, a, campo(f, "id"));
    if (item.esCarpeta) throw ErrorHttp(400, "Las carpetas no se pueden descargar.");
    c.res.status = 302;
    // The client follows the redirect to enlaceDescarga; ver=1 sets its flag, and no-store keeps
    // the redirect from being cached.
    c.res.set_header("Location", enlaceDescarga(item, campo(f, "ver").value_or("") == "1"));
    c.res.set_header("Cache-Control", "no-store");
    c.res.set_content(textoJson(json{{"ok", true}}), kTipoJson);
  });

  get("/api/files/share", [this](Ctx& c) {
    const std::string preview = campo(campos(c.req), "preview").value_or("");
    // The item is found by its preview token, and visibility in any scope is enough to get the
    // link.
    auto item = preview.empty() ? std::nullopt : itemPorPreview(c.db(), preview);
    if (!item || !ambitoVisible(c.db(), c.yo, *item)) throw ErrorHttp(404, kNoExiste);
    c.json(json{{"url", base() + "/archivosboxview/" + item->preview}});
  });

  post("/api/files/area", [](Ctx& c) {
    const json cuerpo = cuerpoJson(c.req);
    const Ambito a = ambitoDe(textoDe(cuerpo, "ambito"));
    bool invalido = false;
    const auto id = idDe(cuerpo, "id", &invalido);
    const auto tipo = textoDe(cuerpo, "tipo");
    // A missing id is a 400, while an id that is present but not valid sets invalido and ends as
    // the 404 below.
    if (!id && !invalido) throw ErrorHttp(400, "Falta el elemento.");
    if (!tipo || (*tipo != "carpeta" && *tipo != "archivo")) throw ErrorHttp(400, "El tipo no es válido.");
    auto item = id ? itemVisible(c.db(), c.yo, a, *id) : std::nullopt;
    // The declared tipo must match the row, so a folder sent as "archivo" is a 404.
    if (!item || item->esCarpeta != (*tipo == "carpeta")) throw ErrorHttp(404, kNoExiste);
    if (!puedeCambiar(c.yo, a, *item)) throw ErrorHttp(403, kSinPermiso);

    const auto area = idDe(cuerpo, "area_id", &invalido);
    // A null area_id clears the area; a given one must belong to yo's company, and people with no
    // company can only clear it.
    if (invalido) throw ErrorHttp(404, "El área no existe.");
    if (area) {
      if (!c.yo.empresa ||
          !c.db().q("SELECT 1 FROM areas WHERE id = ?1 AND empresa_id = ?2", *area, *c.yo.empresa).paso())
        throw ErrorHttp(404, "El área no existe.");
    }
    c.db().ejecutar("UPDATE items SET area_id = ?1 WHERE id = ?2", area, item->id);
    // Re-indexes the item and everything below it so the assistant's index follows the new area.
    indexarIa(c.db(), c.s.carpetaBlobs(), item->id);
    c.ok();
  });

  post("/api/files/reportar", [](Ctx& c) {
    const json cuerpo = cuerpoJson(c.req);
    bool invalido = false;
    const auto id = idDe(cuerpo, "id", &invalido);
    const std::string motivo = recortar(textoDe(cuerpo, "motivo").value_or(""));
    if (!id && !invalido) throw ErrorHttp(400, "Falta el elemento.");
    if (motivo.empty()) throw ErrorHttp(400, "Indique el motivo del reporte.");
    auto item = id ? itemPorId(c.db(), *id) : std::nullopt;
    // Any scope in which the reporter sees the item is enough, and the reason is stored cut to its
    // first 2000 bytes.
    if (!item || !ambitoVisible(c.db(), c.yo, *item)) throw ErrorHttp(404, kNoExiste);
    c.db().ejecutar("INSERT INTO reportes (persona_id, item_id, motivo, creado) VALUES (?1, ?2, ?3, ?4)", c.yo.id,
                    item->id, motivo.substr(0, 2000), ahora());
    c.ok();
  });
}

}  // namespace vexo
