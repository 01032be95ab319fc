// SQLite access: one connection, statements with bound parameters only.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace vexo {

struct Nulo {};
inline constexpr Nulo nulo{};

struct ErrorDb : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One prepared statement. Parameters are bound by position (1-based).
class Consulta {
 public:
  Consulta(sqlite3* db, std::string_view sql);
  ~Consulta();
  Consulta(Consulta&& otra) noexcept;
  Consulta(const Consulta&) = delete;
  Consulta& operator=(const Consulta&) = delete;
  Consulta& operator=(Consulta&&) = delete;

  template <class T>
  Consulta& ligar(int i, const T& v) {
    if constexpr (std::is_same_v<T, Nulo>) {
      revisar(sqlite3_bind_null(st_, i));
    } else if constexpr (std::is_same_v<T, bool>) {
      revisar(sqlite3_bind_int64(st_, i, v ? 1 : 0));
    } else if constexpr (std::is_integral_v<T>) {
      revisar(sqlite3_bind_int64(st_, i, static_cast<sqlite3_int64>(v)));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      std::string_view t = v;
      revisar(sqlite3_bind_text(st_, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT));
    } else {
      // std::optional of one of the above
      if (v)
        ligar(i, *v);
      else
        ligar(i, nulo);
    }
    return *this;
  }
  Consulta& ligarBlob(int i, std::string_view bytes);

  bool paso();      // true while a row is available
  void ejecutar();  // runs to the end

  bool esNulo(int c) const;
  int64_t entero(int c) const;
  std::optional<int64_t> enteroNulo(int c) const;
  std::string texto(int c) const;
  std::optional<std::string> textoNulo(int c) const;

 private:
  void revisar(int rc);
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

class Db {
 public:
  explicit Db(const std::string& ruta);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  template <class... A>
  Consulta q(std::string_view sql, const A&... args) {
    Consulta c(db_, sql);
    int i = 1;
    (c.ligar(i++, args), ...);
    return c;
  }
  template <class... A>
  void ejecutar(std::string_view sql, const A&... args) {
    q(sql, args...).ejecutar();
  }
  int64_t ultimoId() const;
  int cambios() const;

  // Handlers hold this while they read and change the database, so that
  // a check and the change that depends on it happen as one step.
  std::unique_lock<std::recursive_mutex> bloquear() { return std::unique_lock(mutex_); }

  class Transaccion {
   public:
    explicit Transaccion(Db& db);
    ~Transaccion();
    void confirmar();

   private:
    Db& db_;
    bool hecha_ = false;
  };

 private:
  void esquema();
  void espacioUsado();
  void idsSinReuso();
  void columna(const char* tabla, const char* nombre, const char* definicion);
  void exec(const char* sql);
  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
};

}  // namespace vexo
