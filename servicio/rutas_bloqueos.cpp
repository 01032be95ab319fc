// Blocked people: blocking whoever shared an item, listing and lifting blocks.
#include "items.h"
#include "servicio.h"

namespace vexo {

void Servicio::rutasBloqueos() {
  post("/api/bloqueos", [](Ctx& c) {
    const json cuerpo = cuerpoJson(c.req);
    bool invalido = false;
    // invalido separates a malformed id from a missing one. A malformed id skips the 400 and ends
    // in the 404 below, because item stays empty.
    const auto id = idDe(cuerpo, "id", &invalido);
    if (!id && !invalido) throw ErrorHttp(400, "Falta el elemento.");
    // The item is looked up only in the Compartido scope, so a person can block only someone whose
    // item is shared with them.
    auto item = id ? itemVisible(c.db(), c.yo, Ambito::Compartido, *id) : std::nullopt;
    if (!item) throw ErrorHttp(404, "El elemento no existe.");
    // It is the item's owner who gets blocked, not the item.
    const int64_t bloqueado = item->persona;
    if (bloqueado == c.yo.id) throw ErrorHttp(400, "No puede bloquearse a sí mismo.");

    // The block and the removal of that person's shares commit together, or neither does.
    Db::Transaccion t(c.db());
    // OR IGNORE turns an insert that breaks a uniqueness constraint into a no-op instead of an
    // error.
    c.db().ejecutar("INSERT OR IGNORE INTO bloqueos (persona_id, bloqueado_id, creado) VALUES (?1, ?2, ?3)", c.yo.id,
                    bloqueado, ahora());
    // Only shares from the blocked person to the current one are removed; shares in the other
    // direction are kept.
    c.db().ejecutar("DELETE FROM compartidos WHERE de_id = ?1 AND para_id = ?2", bloqueado, c.yo.id);
    t.confirmar();
    c.ok();
  });

  get("/api/bloqueos", [](Ctx& c) {
    auto q = c.db().q(
        "SELECT b.id, p.nombre FROM bloqueos b JOIN personas p ON p.id = b.bloqueado_id "
        "WHERE b.persona_id = ?1 ORDER BY p.nombre COLLATE NOCASE, b.id",
        c.yo.id);
    json lista = json::array();
    while (q.paso()) lista.push_back(json{{"id", std::to_string(q.entero(0))}, {"nombre", q.texto(1)}});
    c.json(lista);
  });

  del(R"(/api/bloqueos/(\d{1,18}))", [](Ctx& c) {
    const int64_t id = *idDeTexto(c.req.matches[1].str());
    // Filtering by persona_id means an id that belongs to someone else's block deletes nothing and
    // gets the same 404 as a missing one.
    c.db().ejecutar("DELETE FROM bloqueos WHERE id = ?1 AND persona_id = ?2", id, c.yo.id);
    if (c.db().cambios() == 0) throw ErrorHttp(404, "El bloqueo no existe.");
    c.ok();
  });
}

}  // namespace vexo
