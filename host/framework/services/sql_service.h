// The SQL service: SQLite databases in the configuration folder, one guarded connection per file.
// The page names a database as "sqlite:<name>"; `$1`, `$2`, ... in a statement are bound by name.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "../../base/json.h"
#include "../../base/result.h"

namespace corvina::services {

enum class RowForm { kNone, kRecords, kCompact };

class SqlService {
 public:
  // `folder` is the configuration folder; it is created when a database is first opened.
  explicit SqlService(std::filesystem::path folder);
  ~SqlService();
  SqlService(const SqlService&) = delete;
  SqlService& operator=(const SqlService&) = delete;

  // Any thread. Opens the database (once; later loads reuse the connection) and answers its name.
  Result<std::string> load(const std::string& db);
  // Any thread. Runs one statement; answers [rows affected, last inserted row id].
  Result<Json> execute(const std::string& db, const std::string& query, const Json& values);
  // Any thread. Runs `statements` ([{"query", "values"}, ...]) in order, each on its own and committed by
  // itself, as that many calls of execute would; answers one outcome per statement run, {"ok": [rows
  // affected, last inserted row id]} or {"err": message}. With `stop_at_failure` nothing runs after the
  // first failure. A list that is not well formed runs nothing and fails the call.
  Result<Json> execute_each(const std::string& db, const Json& statements, bool stop_at_failure);
  // Any thread. Runs one statement; answers its rows as objects keyed by column name, in column order,
  // or with `compact` as {"columns": [names], "rows": [[values in that order], ...]}. A name given twice
  // is one member (one column), in its first place, holding the last of its values. The rows come as
  // JSON text already written (see written_json); a blob is a list of its bytes.
  Result<Json> select(const std::string& db, const std::string& query, const Json& values, bool compact = false);
  // Any thread. Closes one database, or all when `db` is empty; answers true.
  Result<bool> close(const std::optional<std::string>& db);

 private:
  struct Connection;
  Result<std::shared_ptr<Connection>> loaded(const std::string& db);

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Connection>> connections_;
};

}  // namespace corvina::services
