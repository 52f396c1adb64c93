#pragma once
// A thin layer over libpq for the auth service: parameterised statements only, text results,
// errors as exceptions carrying the SQLSTATE, and a transaction guard that rolls back unless
// committed.

#include <libpq-fe.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace local_backend::auth {

struct SqlError : std::runtime_error {
  SqlError(const std::string& message, std::string sqlState)
      : std::runtime_error(message), state(std::move(sqlState)) {}
  std::string state;  // e.g. "23505" for a unique violation
};

using SqlParam = std::optional<std::string>;  // nullopt is SQL null

class Rows {
 public:
  explicit Rows(PGresult* result) : result_(result) {}
  Rows(Rows&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  Rows& operator=(Rows&&) = delete;
  ~Rows();

  int size() const;
  bool empty() const { return size() == 0; }
  bool isNull(int row, int col) const;
  // The value as text; "" for null.
  std::string text(int row, int col) const;
  std::optional<std::string> optional(int row, int col) const;
  bool boolean(int row, int col) const { return text(row, col) == "t"; }

 private:
  PGresult* result_;
};

class Sql {
 public:
  explicit Sql(PGconn* conn) : conn_(conn) {}
  Rows run(const char* statement, const std::vector<SqlParam>& params = {});
  PGconn* connection() const { return conn_; }

 private:
  PGconn* conn_;
};

// Opens a transaction with timestamps rendered in UTC; rolls back in the destructor unless
// commit() ran.
class Transaction {
 public:
  explicit Transaction(Sql& sql);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();

 private:
  Sql& sql_;
  bool open_ = true;
};

}  // namespace local_backend::auth
