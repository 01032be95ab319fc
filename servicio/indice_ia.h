// What the assistant may read: a full-text index (SQLite FTS5, accent-folding
// tokenizer) of the files that sit, directly or through a folder, in an area
// enabled for reading. Routes that change what is readable call the small hooks
// below; a search still checks each hit against the areas and the person's view,
// so an entry left behind never shows a file that is not readable now.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "items.h"
#include "personas.h"

namespace vexo {

// Creates the index table when missing.
void prepararIndiceIa(Db& db);

// Re-reads the item and everything below it: files now readable are (re)indexed,
// the others dropped. Called after an upload and after an area is assigned.
void indexarIa(Db& db, const std::filesystem::path& blobs, int64_t item);
// The same for everything assigned to an area, after its reading was switched.
void indexarAreaIa(Db& db, const std::filesystem::path& blobs, int64_t area);
// Builds the whole index again (data created without the routes, as the demo).
void reconstruirIndiceIa(Db& db, const std::filesystem::path& blobs);

struct HallazgoIa {
  Item item;
  Ambito ambito;
  std::string fragmento;  // a few words around the match, the matched ones in "**"
};

// The files `yo` may see in the readable areas of their company (or in the one
// area asked for) that match the words of `pregunta`, best first.
std::vector<HallazgoIa> buscarIa(Db& db, const Persona& yo, std::optional<int64_t> area, const std::string& pregunta,
                                 size_t maximo);

// The text of a file the assistant reads (its first 256 KiB), "" for files that are not text.
std::string textoLegible(const Item& item, const std::filesystem::path& blobs);

}  // namespace vexo
