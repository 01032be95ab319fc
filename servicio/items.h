// Files and folders: loading, who may see them in which scope, and their JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "http.h"
#include "personas.h"

namespace vexo {

enum class Ambito { Propio, Compartido, Nas };

// "" | "compartido" | "nas"; anything else is a 400.
Ambito ambitoDe(const std::optional<std::string>& texto);
std::string nombreAmbito(Ambito a);

struct Item {
  int64_t id = 0;
  int64_t persona = 0;  // owner
  std::optional<int64_t> empresa;
  std::string ambito;  // column value: '' or 'nas'
  std::optional<int64_t> carpeta;
  bool esCarpeta = false;
  std::string nombre;
  int64_t tamano = 0;
  std::string blob;
  std::string preview;
  std::optional<int64_t> area;
  int64_t actualizado = 0;
};

extern const char* const kColumnasItem;  // column list matching leerItem, prefixed "i."
Item leerItem(const Consulta& c);

std::optional<Item> itemPorId(Db& db, int64_t id);
std::optional<Item> itemPorPreview(Db& db, const std::string& preview);

// Whether the item, or a folder above it, was shared with `persona` by someone not blocked by them.
bool compartidoCon(Db& db, int64_t item, int64_t persona);

// The item `id` as `yo` sees it in scope `a`, or nullopt when it is not there.
std::optional<Item> itemVisible(Db& db, const Persona& yo, Ambito a, int64_t id);
// The first scope in which `yo` sees the item (own, company, shared).
std::optional<Ambito> ambitoVisible(Db& db, const Persona& yo, const Item& item);

// May `yo` rename, delete or classify an item seen in scope `a`?
bool puedeCambiar(const Persona& yo, Ambito a, const Item& item);

bool esImagen(const std::string& nombre);
// "texto", "imagen" or "" when the item cannot be shown in the app.
std::string vistaDe(const Item& item);

json itemJson(const Item& item, const Persona& yo, Ambito a);

// Where new items go: the folder (nullopt for the root), their owner, company and scope column.
struct Destino {
  std::optional<int64_t> carpeta;
  int64_t dueno = 0;
  std::optional<int64_t> empresa;
  std::string ambito;
};
// Resolves `carpetaTexto` in scope `a`; 404 "La carpeta no existe." when it is not a folder
// `yo` can reach, 400 `raizCompartida` for the root of the shared scope.
Destino destino(Db& db, const Persona& yo, Ambito a, const std::optional<std::string>& carpetaTexto,
                const char* raizCompartida);

// Name given by a person for a new or renamed item: trimmed, not empty, no "/".
std::string nombreValido(const std::optional<std::string>& texto);

// Name of an uploaded file, kept byte for byte (spaces at either end included):
// not blank, no "/", no NUL, not "." or "..".
std::string nombreSubido(const std::string& nombre);

// Inserts a new item and returns its id.
int64_t crearItem(Db& db, const Destino& d, bool esCarpeta, const std::string& nombre, int64_t tamano,
                  const std::string& blob, int64_t actualizado);

}  // namespace vexo
