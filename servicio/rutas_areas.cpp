// Classification areas of a company.
#include "indice_ia.h"
#include "items.h"
#include "servicio.h"

namespace vexo {

namespace {

void exigirGestion(const Ctx& c) {
  if (!c.yo.empresa) throw ErrorHttp(404, "No pertenece a ninguna empresa.");
  if (!c.yo.gestionar) throw ErrorHttp(403, "No tiene permiso para gestionar las áreas.");
}

// The area of the path, when it belongs to the person's company.
int64_t areaDeRuta(Ctx& c) {
  const int64_t id = *idDeTexto(c.req.matches[1].str());
  if (!c.yo.empresa || !c.db().q("SELECT 1 FROM areas WHERE id = ?1 AND empresa_id = ?2", id, *c.yo.empresa).paso())
    throw ErrorHttp(404, "El área no existe.");
  return id;
}

}  // namespace

void Servicio::rutasAreas() {
  get("/api/areas", [](Ctx& c) {
    json areas = json::array();
    bool ia = false;
    // A person with no company gets an empty list with ia false, and no query runs.
    if (c.yo.empresa) {
      // Names are sorted case-insensitively, and the id breaks ties between equal names so the
      // order is stable.
      auto q = c.db().q("SELECT id, nombre, leer FROM areas WHERE empresa_id = ?1 ORDER BY nombre COLLATE NOCASE, id",
                        *c.yo.empresa);
      while (q.paso())
        areas.push_back(json{{"id", std::to_string(q.entero(0))}, {"nombre", q.texto(1)}, {"leer", q.entero(2) != 0}});
      auto e = c.db().q("SELECT ia FROM empresas WHERE id = ?1", *c.yo.empresa);
      // A missing empresas row counts as ia off.
      ia = e.paso() && e.entero(0) != 0;
    }
    // gestionar is reported true only when the person has a company and the permission, the same
    // two conditions exigirGestion enforces.
    c.json(json{{"areas", areas}, {"gestionar", c.yo.empresa && c.yo.gestionar}, {"ia", ia}});
  });

  // The body is parsed before the permission check, so a malformed body is reported before a
  // missing permission.
  post("/api/areas", [](Ctx& c) {
    const json cuerpo = cuerpoJson(c.req);
    exigirGestion(c);
    const std::string nombre = recortar(textoDe(cuerpo, "nombre").value_or(""));
    if (nombre.empty()) throw ErrorHttp(400, "El nombre no puede estar vacío.");
    // The limit counts bytes of the trimmed name, so a name in accented letters reaches it with
    // fewer characters.
    if (nombre.size() > 100) throw ErrorHttp(400, "El nombre es demasiado largo.");
    // Duplicate names are not checked here; the insert goes through as is.
    c.db().ejecutar("INSERT INTO areas (empresa_id, nombre) VALUES (?1, ?2)", *c.yo.empresa, nombre);
    c.json(json{{"ok", true}, {"id", std::to_string(c.db().ultimoId())}});
  });

  del(R"(/api/areas/(\d{1,18}))", [](Ctx& c) {
    exigirGestion(c);
    const int64_t id = areaDeRuta(c);
    // Deleting by id alone is enough, because areaDeRuta has already confirmed that the area
    // belongs to this company.
    c.db().ejecutar("DELETE FROM areas WHERE id = ?1", id);
    c.ok();
  });

  patch(R"(/api/areas/(\d{1,18}))", [](Ctx& c) {
    const json cuerpo = cuerpoJson(c.req);
    exigirGestion(c);
    const int64_t id = areaDeRuta(c);
    auto leer = cuerpo.find("leer");
    // Only a JSON true or false is accepted; 1, "true" or null get the 400.
    if (leer == cuerpo.end() || !leer->is_boolean())
      throw ErrorHttp(400, "El valor de \"leer\" debe ser verdadero o falso.");
    c.db().ejecutar("UPDATE areas SET leer = ?1 WHERE id = ?2", leer->get<bool>(), id);
    // The area is indexed again right after its flag changes, so the assistant's index follows the
    // new value of leer.
    indexarAreaIa(c.db(), c.s.carpetaBlobs(), id);
    c.ok();
  });

  get(R"(/api/areas/(\d{1,18})/archivos)", [](Ctx& c) {
    // Listing files needs no management permission, only that the area belongs to the person's
    // company.
    const int64_t id = areaDeRuta(c);
    // The comparison i.tipo = 'file' is 0 for every other type and 1 for files, so everything that
    // is not a file sorts before the files.
    auto q = c.db().q(std::string("SELECT ") + kColumnasItem +
                          " FROM items i WHERE i.area_id = ?1 ORDER BY i.tipo = 'file', i.nombre COLLATE NOCASE, i.id",
                      id);
    json lista = json::array();
    while (q.paso()) {
      const Item item = leerItem(q);
      // Items for which ambitoVisible gives no scope are left out silently, so the list can be
      // shorter than the area's rows.
      if (auto a = ambitoVisible(c.db(), c.yo, item)) lista.push_back(itemJson(item, c.yo, *a));
    }
    c.json(lista);
  });
}

}  // namespace vexo
