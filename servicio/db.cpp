/*
 * Wraps SQLite. Db opens the file in serialized mode with WAL, enforced foreign keys and a
 * 5-second busy wait, then brings the schema up to date. Consulta owns one prepared statement and
 * turns each SQLite error it checks into ErrorDb. esquema first rebuilds an old items table so ids
 * are never reused, then creates missing tables and indexes, adds missing columns and installs the
 * per-person space counter. Transaccion starts BEGIN IMMEDIATE and rolls back in its destructor
 * unless confirmar has committed.
 */
#include "db.h"

namespace vexo {

Consulta::Consulta(sqlite3* db, std::string_view sql) : db_(db) {
  // Only the first statement in sql is compiled, because the tail pointer is not requested.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK)
    throw ErrorDb(std::string("SQL no válido: ") + sqlite3_errmsg(db));
}

Consulta::~Consulta() { sqlite3_finalize(st_); }

Consulta::Consulta(Consulta&& otra) noexcept : db_(otra.db_), st_(otra.st_) { otra.st_ = nullptr; }

void Consulta::revisar(int rc) {
  if (rc != SQLITE_OK) throw ErrorDb(std::string("no se pudo ligar un parámetro: ") + sqlite3_errmsg(db_));
}

Consulta& Consulta::ligarBlob(int i, std::string_view bytes) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may point at a temporary that is
  // gone before paso runs.
  revisar(sqlite3_bind_blob(st_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
  return *this;
}

bool Consulta::paso() {
  const int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other result, such as SQLITE_BUSY after the busy wait or a constraint failure, throws with
  // SQLite's message.
  throw ErrorDb(std::string("error de la base de datos: ") + sqlite3_errmsg(db_));
}

void Consulta::ejecutar() {
  while (paso()) {
  }
}

bool Consulta::esNulo(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }

int64_t Consulta::entero(int c) const { return sqlite3_column_int64(st_, c); }

std::optional<int64_t> Consulta::enteroNulo(int c) const {
  if (esNulo(c)) return std::nullopt;
  return entero(c);
}

std::string Consulta::texto(int c) const {
  // The column is read as a blob, so text with embedded NUL bytes keeps its full length. The blob
  // pointer is fetched before the byte count, the order SQLite needs for the two to match. A NULL
  // value gives an empty string.
  const auto* p = sqlite3_column_blob(st_, c);
  const int n = sqlite3_column_bytes(st_, c);
  if (!p) return {};
  return std::string(static_cast<const char*>(p), static_cast<size_t>(n));
}

std::optional<std::string> Consulta::textoNulo(int c) const {
  if (esNulo(c)) return std::nullopt;
  return texto(c);
}

Db::Db(const std::string& ruta) {
  if (sqlite3_open_v2(ruta.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 may set a handle even when it fails, and that handle must be closed; a null
    // handle means allocation failed.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "sin memoria";
    sqlite3_close(db_);
    throw ErrorDb("no se pudo abrir " + ruta + ": " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  // SQLite's foreign_keys setting is per connection and off by default, so it is set at every
  // open.
  exec("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL;");
  esquema();
}

Db::~Db() { sqlite3_close(db_); }

void Db::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string msg = error ? error : "desconocido";
    sqlite3_free(error);
    throw ErrorDb("error de la base de datos: " + msg);
  }
}

int64_t Db::ultimoId() const { return sqlite3_last_insert_rowid(db_); }

int Db::cambios() const { return sqlite3_changes(db_); }

// IMMEDIATE takes the write lock at BEGIN, so two writers meet at the start, under the busy wait,
// rather than partway through.
Db::Transaccion::Transaccion(Db& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Db::Transaccion::~Transaccion() {
  // Errors from the rollback are ignored so the destructor never throws. This also runs while an
  // exception unwinds.
  if (!hecha_) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Db::Transaccion::confirmar() {
  db_.exec("COMMIT");
  hecha_ = true;
}

void Db::esquema() {
  // Runs before the CREATE statements. On a new database there is no items table yet, so it
  // returns at once and the table below is created with AUTOINCREMENT.
  idsSinReuso();
  exec(R"SQL(
CREATE TABLE IF NOT EXISTS empresas (
  id INTEGER PRIMARY KEY,
  nombre TEXT NOT NULL UNIQUE,
  ia INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS personas (
  id INTEGER PRIMARY KEY,
  correo TEXT NOT NULL UNIQUE COLLATE NOCASE,
  documento TEXT UNIQUE,
  nombre TEXT NOT NULL,
  clave TEXT NOT NULL,
  empresa_id INTEGER REFERENCES empresas(id) ON DELETE SET NULL,
  gestionar INTEGER NOT NULL DEFAULT 0,
  cuota INTEGER NOT NULL DEFAULT 10737418240,
  eliminar_en INTEGER,
  codigo_eliminar TEXT,
  codigo_vence INTEGER,
  codigo_intentos INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sesiones (
  id INTEGER PRIMARY KEY,
  persona_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
  hash BLOB NOT NULL UNIQUE,
  dispositivo TEXT,
  creada INTEGER NOT NULL,
  revocada INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS codigos_ingreso (
  hash BLOB PRIMARY KEY,
  persona_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
  challenge TEXT NOT NULL,
  dispositivo TEXT,
  vence INTEGER NOT NULL,
  usado INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS areas (
  id INTEGER PRIMARY KEY,
  empresa_id INTEGER NOT NULL REFERENCES empresas(id) ON DELETE CASCADE,
  nombre TEXT NOT NULL,
  leer INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  persona_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
  empresa_id INTEGER REFERENCES empresas(id) ON DELETE CASCADE,
  ambito TEXT NOT NULL DEFAULT '' CHECK (ambito IN ('', 'nas')),
  carpeta_id INTEGER REFERENCES items(id),
  tipo TEXT NOT NULL CHECK (tipo IN ('folder', 'file')),
  nombre TEXT NOT NULL,
  tamano INTEGER NOT NULL DEFAULT 0,
  blob TEXT,
  preview TEXT NOT NULL UNIQUE,
  area_id INTEGER REFERENCES areas(id) ON DELETE SET NULL,
  actualizado INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS items_carpeta ON items(carpeta_id);
CREATE INDEX IF NOT EXISTS items_persona_carpeta ON items(persona_id, ambito, carpeta_id);
DROP INDEX IF EXISTS items_persona;
CREATE INDEX IF NOT EXISTS items_empresa ON items(empresa_id, ambito);
CREATE INDEX IF NOT EXISTS items_area ON items(area_id);
CREATE TABLE IF NOT EXISTS compartidos (
  id INTEGER PRIMARY KEY,
  item_id INTEGER NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  de_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
  para_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
  UNIQUE (item_id, para_id)
);
CREATE INDEX IF NOT EXISTS compartidos_para ON compartidos(para_id);
CREATE TABLE IF NOT EXISTS bloqueos (
  id INTEGER PRIMARY KEY,
  persona_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
  bloqueado_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
  creado INTEGER NOT NULL,
  UNIQUE (persona_id, bloqueado_id)
);
CREATE TABLE IF NOT EXISTS reportes (
  id INTEGER PRIMARY KEY,
  persona_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
  item_id INTEGER REFERENCES items(id) ON DELETE SET NULL,
  motivo TEXT NOT NULL,
  creado INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS conversaciones (
  id INTEGER PRIMARY KEY,
  persona_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
  titulo TEXT NOT NULL,
  creada INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS mensajes (
  id INTEGER PRIMARY KEY,
  conversacion_id INTEGER NOT NULL REFERENCES conversaciones(id) ON DELETE CASCADE,
  rol TEXT NOT NULL,
  texto TEXT NOT NULL,
  fuentes TEXT NOT NULL DEFAULT '[]',
  creados TEXT NOT NULL DEFAULT '[]',
  creado INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS reportes_ia (
  id INTEGER PRIMARY KEY,
  persona_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
  conversacion_id INTEGER,
  texto TEXT NOT NULL,
  motivo TEXT NOT NULL,
  creado INTEGER NOT NULL
);
)SQL");
  // A personas table created before codigo_intentos existed gains the column here, since CREATE
  // TABLE IF NOT EXISTS leaves existing tables as they are.
  columna("personas", "codigo_intentos", "INTEGER NOT NULL DEFAULT 0");
  // Runs last because its triggers are defined on items, which must exist by then.
  espacioUsado();
}

// Item ids are never handed out again once used, so an address or a record
// naming a deleted item can never reach a newer one. A database made before
// that rule has its items table rebuilt once (ids kept) with AUTOINCREMENT,
// which remembers the highest id ever used.
void Db::idsSinReuso() {
  std::string sql;
  {
    auto c = q("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'items'");
    if (!c.paso()) return;
    sql = c.texto(0);
  }
  if (sql.find("AUTOINCREMENT") != std::string::npos) return;
  const auto pk = sql.find("id INTEGER PRIMARY KEY");
  if (pk == std::string::npos) throw ErrorDb("la tabla de elementos tiene una forma desconocida");
  // 22 is the length of "id INTEGER PRIMARY KEY", so AUTOINCREMENT is inserted right after those
  // words.
  sql.insert(pk + 22, " AUTOINCREMENT");
  // The stored text begins with CREATE TABLE items, so its first "items" is the table name.
  // Renaming it to items_nueva lets both tables exist at once.
  sql.replace(sql.find("items"), 5, "items_nueva");
  // Dropping the old table must not cascade into shares and reports.
  exec("PRAGMA foreign_keys = OFF");
  try {
    Transaccion t(*this);
    exec(sql.c_str());
    exec("INSERT INTO items_nueva SELECT * FROM items; DROP TABLE items; ALTER TABLE items_nueva RENAME TO items;");
    // With enforcement off, foreign_key_check lists any row whose reference the rebuild broke. Any
    // listed row aborts the rebuild, and Transaccion's destructor rolls it back.
    if (q("PRAGMA foreign_key_check").paso()) throw ErrorDb("referencias rotas al reconstruir los elementos");
    t.confirmar();
  } catch (...) {
    exec("PRAGMA foreign_keys = ON");
    throw;
  }
  exec("PRAGMA foreign_keys = ON");
}

// Adds a column that a database made by an older version lacks.
void Db::columna(const char* tabla, const char* nombre, const char* definicion) {
  auto c = q(std::string("SELECT 1 FROM pragma_table_info('") + tabla + "') WHERE name = ?1", nombre);
  if (c.paso()) return;
  exec((std::string("ALTER TABLE ") + tabla + " ADD COLUMN " + nombre + " " + definicion).c_str());
}

// Bytes of files each person owns, kept by triggers so that checking the plan's
// space on an upload costs the same however many items exist. A database made
// before the counter existed gets it filled once, in the same transaction.
void Db::espacioUsado() {
  Transaccion t(*this);
  // Checked before the CREATE below, so the backfill runs only when the counter table did not
  // exist yet.
  const bool nuevo = !q("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'espacio_usado'").paso();
  // An update of owner, type or size subtracts the old size from the old owner if the item was a
  // file, and adds the new size to the new owner if it is one. Moving a 10-byte file from person 1
  // to person 2 therefore gives -10 and +10.
  exec(R"SQL(
CREATE TABLE IF NOT EXISTS espacio_usado (
  persona_id INTEGER PRIMARY KEY REFERENCES personas(id) ON DELETE CASCADE,
  bytes INTEGER NOT NULL DEFAULT 0
);
CREATE TRIGGER IF NOT EXISTS espacio_alta AFTER INSERT ON items WHEN NEW.tipo = 'file'
BEGIN
  INSERT INTO espacio_usado (persona_id, bytes) VALUES (NEW.persona_id, NEW.tamano)
    ON CONFLICT (persona_id) DO UPDATE SET bytes = bytes + excluded.bytes;
END;
CREATE TRIGGER IF NOT EXISTS espacio_baja AFTER DELETE ON items WHEN OLD.tipo = 'file'
BEGIN
  UPDATE espacio_usado SET bytes = bytes - OLD.tamano WHERE persona_id = OLD.persona_id;
END;
CREATE TRIGGER IF NOT EXISTS espacio_cambio AFTER UPDATE OF persona_id, tipo, tamano ON items
BEGIN
  UPDATE espacio_usado SET bytes = bytes - OLD.tamano WHERE OLD.tipo = 'file' AND persona_id = OLD.persona_id;
  INSERT INTO espacio_usado (persona_id, bytes) SELECT NEW.persona_id, NEW.tamano WHERE NEW.tipo = 'file'
    ON CONFLICT (persona_id) DO UPDATE SET bytes = bytes + excluded.bytes;
END;
)SQL");
  // The sum shares a transaction with the triggers, so no insert can slip in between the two and
  // be counted twice or missed. A person with files of 100 and 250 bytes starts at 350; a person
  // with no files gets a row at the first file.
  if (nuevo)
    exec("INSERT INTO espacio_usado (persona_id, bytes) "
         "SELECT persona_id, SUM(tamano) FROM items WHERE tipo = 'file' GROUP BY persona_id");
  t.confirmar();
}

}  // namespace vexo
