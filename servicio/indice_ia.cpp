/*
 * Maintains a SQLite FTS5 table `ia_texto`, whose rowid is the item id and which holds each file's
 * name and up to 256 KiB of its text. Only files inside a readable area, directly or through a
 * parent folder, are indexed. `indexarIa` walks down a subtree, and `indexarArchivo` checks
 * readability upward, deleting the old row first so that files which became unreadable drop out.
 * `reconstruirIndiceIa` clears the table and refills it from every readable area. `buscarIa` turns
 * a question into an OR-of-prefixes query, limits it to the company's readable subtrees, ranks the
 * results, and keeps only items the person can see.
 */
#include "indice_ia.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

namespace vexo {

namespace {

// Upper bound on the bytes read from each blob.
constexpr int64_t kMaxTextoLeido = 256 * 1024;

// Lower case without the Spanish accents, for the list of empty words.
std::string plegar(std::string_view texto) {
  // Matches two-byte accented letters; every other byte is lower-cased on its own. "Información"
  // gives "informacion", which can then match the unaccented stop word list.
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

// The FTS5 query for a question: each meaningful word as a quoted prefix, any of
// them may match ("presupuesto"* OR "2026"*). Words hold letters and digits only,
// so nothing the person typed is read as query syntax.
std::string consultaFts(const std::string& pregunta) {
  // Compared after `plegar`, which is why the entries carry no accents.
  static const std::set<std::string> kVacias = {
      "los",   "las",    "del",    "una",  "unos", "unas",     "que",     "por",         "para",     "con",
      "sus",   "mis",    "como",   "cual", "donde", "hay",     "sobre",   "busque",      "buscar",   "busca",
      "cree",  "crea",   "crear",  "documento",     "archivo", "archivos", "todo",       "todos",    "esta",
      "este",  "estos",  "esas",   "esos", "informacion",      "necesito", "quiero",     "dame",     "mis",
      "tengo", "tiene",  "puede",  "pueden"};
  std::string consulta;
  std::string palabra;
  auto cerrar = [&] {
    // Words under 3 bytes are dropped. For example, "facturas del mes" gives "facturas"* OR
    // "mes"*, with "del" removed as a stop word.
    if (palabra.size() >= 3 && !kVacias.count(plegar(palabra))) {
      if (!consulta.empty()) consulta += " OR ";
      consulta += "\"" + palabra + "\"*";
    }
    palabra.clear();
  };
  for (char ch : pregunta) {
    const auto u = static_cast<unsigned char>(ch);
    // Bytes of multi-byte UTF-8 letters count as letters; the tokenizer folds them.
    if (std::isalnum(u) || (u >= 0x80 && ch != '"'))
      palabra += ch;
    else
      cerrar();
  }
  cerrar();
  return consulta;
}

bool legible(Db& db, int64_t item) {
  // Walks up from the item through its parent folders. It succeeds on the first row found in any
  // area with `leer` = 1, whether that is the item's own area or an ancestor's.
  return db
      .q(R"SQL(
      WITH RECURSIVE arriba(id, carpeta_id, area_id) AS (
        SELECT id, carpeta_id, area_id FROM items WHERE id = ?1
        UNION ALL
        SELECT p.id, p.carpeta_id, p.area_id FROM items p JOIN arriba a ON p.id = a.carpeta_id
      )
      SELECT 1 FROM arriba a JOIN areas ar ON ar.id = a.area_id WHERE ar.leer = 1 LIMIT 1)SQL",
         item)
      .paso();
}

void indexarArchivo(Db& db, const std::filesystem::path& blobs, const Item& item) {
  // Deletes first, so a file that is no longer readable, or is being re-indexed, never keeps a
  // stale row.
  db.ejecutar("DELETE FROM ia_texto WHERE rowid = ?1", item.id);
  if (!legible(db, item.id)) return;
  db.ejecutar("INSERT INTO ia_texto (rowid, nombre, texto) VALUES (?1, ?2, ?3)", item.id, item.nombre,
              textoLegible(item, blobs));
}

// Valid UTF-8 only: anything else becomes "?", so the tokenizer never sees broken text.
std::string utf8Valido(const std::string& t) {
  std::string r;
  r.reserve(t.size());
  for (size_t i = 0; i < t.size();) {
    const auto c = static_cast<unsigned char>(t[i]);
    // Takes the sequence length from the lead byte; 0 means a stray continuation byte or a bad
    // lead. A sequence cut short by the 256 KiB cap fails the bounds check and becomes '?'.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = n > 0 && i + n <= t.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(t[i + k]) & 0xC0) == 0x80;
    if (ok) {
      r.append(t, i, n);
      i += n;
    } else {
      r += '?';
      ++i;
    }
  }
  return r;
}

}  // namespace

std::string textoLegible(const Item& item, const std::filesystem::path& blobs) {
  // Files that are not shown as text, or have no blob, are indexed by name only.
  if (vistaDe(item) != "texto" || item.blob.empty()) return "";
  std::ifstream f(blobs / item.blob, std::ios::binary);
  std::string texto(static_cast<size_t>(kMaxTextoLeido), '\0');
  f.read(texto.data(), static_cast<std::streamsize>(texto.size()));
  // `gcount` holds the bytes actually read. A blob that fails to open gives 0, so the text is
  // empty.
  texto.resize(static_cast<size_t>(std::max<std::streamsize>(0, f.gcount())));
  return utf8Valido(texto);
}

void prepararIndiceIa(Db& db) {
  // The tokenizer folds diacritics, so "informacion" also matches "información".
  db.ejecutar(
      "CREATE VIRTUAL TABLE IF NOT EXISTS ia_texto USING fts5(nombre, texto, "
      "tokenize = 'unicode61 remove_diacritics 2')");
}

void indexarIa(Db& db, const std::filesystem::path& blobs, int64_t item) {
  // Collects the item and every descendant, keeping files only.
  auto q = db.q(std::string(R"SQL(
      WITH RECURSIVE abajo(id) AS (
        SELECT ?1
        UNION ALL
        SELECT h.id FROM items h JOIN abajo a ON h.carpeta_id = a.id
      )
      SELECT )SQL") + kColumnasItem +
                " FROM items i JOIN abajo b ON b.id = i.id WHERE i.tipo = 'file'",
                item);
  std::vector<Item> archivos;
  while (q.paso()) archivos.push_back(leerItem(q));
  for (const Item& a : archivos) indexarArchivo(db, blobs, a);
}

void indexarAreaIa(Db& db, const std::filesystem::path& blobs, int64_t area) {
  std::vector<int64_t> ids;
  // Re-indexes the whole subtree of each item in the area; `indexarArchivo` then decides per file
  // whether it is readable.
  auto q = db.q("SELECT id FROM items WHERE area_id = ?1", area);
  while (q.paso()) ids.push_back(q.entero(0));
  for (int64_t id : ids) indexarIa(db, blobs, id);
}

void reconstruirIndiceIa(Db& db, const std::filesystem::path& blobs) {
  prepararIndiceIa(db);
  db.ejecutar("DELETE FROM ia_texto");
  std::vector<int64_t> ids;
  // Selects only the items placed directly in readable areas; their descendants are reached
  // through `indexarIa`.
  auto q = db.q("SELECT i.id FROM items i JOIN areas a ON a.id = i.area_id WHERE a.leer = 1");
  while (q.paso()) ids.push_back(q.entero(0));
  for (int64_t id : ids) indexarIa(db, blobs, id);
}

std::vector<HallazgoIa> buscarIa(Db& db, const Persona& yo, std::optional<int64_t> area, const std::string& pregunta,
                                 size_t maximo) {
  std::vector<HallazgoIa> hallazgos;
  const std::string consulta = consultaFts(pregunta);
  // An empty query, or a person without a company, returns nothing, because areas belong to
  // companies.
  if (consulta.empty() || !yo.empresa) return hallazgos;
  // A NULL ?2 means all readable areas, and UNION removes duplicates from overlapping subtrees.
  // The snippet sits at index 12, right after the `kColumnasItem` columns. bm25 weighs the name 4
  // to 1 against the text, lower scores sort first, and ties break by id. LIMIT 200 applies before
  // the visibility filter, so fewer than `maximo` results can come back.
  auto q = db.q(std::string(R"SQL(
      WITH RECURSIVE en_area(id) AS (
        SELECT it.id FROM items it JOIN areas a ON a.id = it.area_id
        WHERE a.empresa_id = ?1 AND a.leer = 1 AND (?2 IS NULL OR a.id = ?2)
        UNION
        SELECT hijo.id FROM items hijo JOIN en_area e ON hijo.carpeta_id = e.id
      )
      SELECT )SQL") + kColumnasItem +
                    R"SQL(, snippet(ia_texto, 1, '**', '**', '…', 12)
      FROM ia_texto JOIN items i ON i.id = ia_texto.rowid JOIN en_area e ON e.id = i.id
      WHERE ia_texto MATCH ?3 AND i.tipo = 'file'
      ORDER BY bm25(ia_texto, 4.0, 1.0), i.id
      LIMIT 200)SQL",
                *yo.empresa, area, consulta);
  while (hallazgos.size() < maximo && q.paso()) {
    Item item = leerItem(q);
    const auto ambito = ambitoVisible(db, yo, item);
    // Drops matches this person may not see, without counting them toward `maximo`.
    if (!ambito) continue;
    std::string fragmento = q.texto(12);
    // Flattens line breaks and tabs so the fragment fits on one line.
    for (char& ch : fragmento)
      if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
    hallazgos.push_back(HallazgoIa{std::move(item), *ambito, recortar(fragmento)});
  }
  return hallazgos;
}

}  // namespace vexo
