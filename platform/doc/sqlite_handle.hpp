#pragma once
// Thin RAII owners for SQLite handles, and the error text of a failed call.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

namespace varn_doc::detail {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

inline std::string sqlite_error(sqlite3* db, std::string_view doing) {
  return std::string(doing) + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

}  // namespace varn_doc::detail
