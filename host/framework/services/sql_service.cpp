#include "sql_service.h"

#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "../../base/json_writer.h"

namespace corvina::services {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kScheme = "sqlite:";
constexpr int kBusyTimeoutMs = 10000;
constexpr size_t kCachedStatements = 64;

struct StatementDeleter {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

bool is_on(const char* value) {
  for (const char* on : {"1", "on", "true", "yes"})
    if (strcasecmp(value, on) == 0) return true;
  return false;
}

// The page may not reach other files through ATTACH, nor switch off foreign keys, which every
// statement relies on.
int authorize(void*, int action, const char* arg1, const char* arg2, const char*, const char*) {
  if (action == SQLITE_ATTACH || action == SQLITE_DETACH) return SQLITE_DENY;
  if (action == SQLITE_PRAGMA && arg1 && strcasecmp(arg1, "foreign_keys") == 0 && arg2 && !is_on(arg2))
    return SQLITE_DENY;
  return SQLITE_OK;
}

Result<void> check_name(const std::string& db) {
  if (!db.starts_with(kScheme)) return fail("invalid database name " + db + ": it must begin with \"sqlite:\"");
  std::string_view name = std::string_view(db).substr(kScheme.size());
  if (name.empty() || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
      name.find("..") != std::string_view::npos || name == ".")
    return fail("invalid database name " + db + ": only a file name inside the configuration folder is allowed");
  return {};
}

Result<void> bind_value(sqlite3_stmt* stmt, int index, const Json& value) {
  int rc;
  if (value.is_null()) {
    rc = sqlite3_bind_null(stmt, index);
  } else if (value.is_boolean()) {
    rc = sqlite3_bind_int64(stmt, index, value.get<bool>() ? 1 : 0);
  } else if (value.is_number_unsigned()) {
    auto v = value.get<uint64_t>();
    rc = v <= static_cast<uint64_t>(INT64_MAX) ? sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(v))
                                               : sqlite3_bind_double(stmt, index, static_cast<double>(v));
  } else if (value.is_number_integer()) {
    rc = sqlite3_bind_int64(stmt, index, value.get<int64_t>());
  } else if (value.is_number_float()) {
    rc = sqlite3_bind_double(stmt, index, value.get<double>());
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else {
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  if (rc != SQLITE_OK) return fail(std::string("cannot bind a value: ") + sqlite3_errstr(rc));
  return {};
}

// Which value each parameter takes: SQLite treats `$N` as a named parameter, so "$N" (and "?N") take
// values[N-1] by their name; binding by position would swap values when a statement uses them out of
// order. Anonymous "?" parameters take the values in order. Worked out once per prepared statement:
// looking names up per call costs time in the square of the parameter count.
std::vector<int> value_slots(sqlite3_stmt* stmt) {
  int count = sqlite3_bind_parameter_count(stmt);
  std::vector<int> slots(static_cast<size_t>(count), -1);
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(stmt, index);
    if (!name) {
      slots[index - 1] = index - 1;
      continue;
    }
    // "$01" is a name of its own, not "$1".
    if ((name[0] != '$' && name[0] != '?') || name[1] == '0') continue;
    int number = 0;
    const char* p = name + 1;
    for (; *p >= '0' && *p <= '9' && number < 1000000; ++p) number = number * 10 + (*p - '0');
    if (*p == '\0' && p != name + 1 && number > 0 && sqlite3_bind_parameter_index(stmt, name) == index)
      slots[index - 1] = number - 1;
  }
  return slots;
}

Result<void> bind_values(sqlite3_stmt* stmt, const std::vector<int>& slots, const Json& values) {
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i] >= 0 && static_cast<size_t>(slots[i]) < values.size())
      TRY_VOID(bind_value(stmt, static_cast<int>(i) + 1, values[static_cast<size_t>(slots[i])]));
  return {};
}

// Rows go to the page as text: the bridge writes its answers in ASCII only.
constexpr JsonText kRowText = JsonText::kAsciiOnly;

void append_column(std::string& out, sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return append_json(out, Json(static_cast<int64_t>(sqlite3_column_int64(stmt, column))), kRowText);
    case SQLITE_FLOAT: return append_json(out, Json(sqlite3_column_double(stmt, column)), kRowText);
    case SQLITE_TEXT: {
      auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return append_json_string(out, std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))),
                                kRowText);
    }
    case SQLITE_BLOB: {
      auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, column));
      int size = sqlite3_column_bytes(stmt, column);
      out += '[';
      for (int i = 0; i < size; ++i) {
        if (i) out += ',';
        char digits[4];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, data[i]);
        out.append(digits, static_cast<size_t>(end - digits));
      }
      out += ']';
      return;
    }
    default: out += "null"; return;
  }
}

// A row's members: one per column name, in the place of its first column, holding the value of its
// last (SELECT a, a gives one member "a", as a keyed insertion would).
struct Members {
  std::vector<std::string> names;
  std::vector<int> source;  // member -> the column whose value it holds

  explicit Members(sqlite3_stmt* stmt) {
    for (int c = 0, columns = sqlite3_column_count(stmt); c < columns; ++c) {
      std::string name = sqlite3_column_name(stmt, c);
      auto same = std::find(names.begin(), names.end(), name);
      if (same != names.end()) {
        source[static_cast<size_t>(same - names.begin())] = c;
      } else {
        names.push_back(std::move(name));
        source.push_back(c);
      }
    }
  }
};

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v;") == std::string_view::npos; }

}  // namespace

struct SqlService::Connection {
  std::mutex mutex;
  sqlite3* handle = nullptr;
  // Pages send the same few statements over and over; parsing them again each time would cost more
  // than running them.
  struct Prepared {
    Statement stmt;
    std::vector<int> slots;
  };
  std::unordered_map<std::string, Prepared> cache;
  ~Connection() {
    cache.clear();
    sqlite3_close_v2(handle);
  }

  Error error(std::string_view what) const { return fail(std::string(what) + sqlite3_errmsg(handle)); }

  // Prepares exactly one statement of `query`; text after it must hold no further statement.
  Result<Statement> prepare(const std::string& query) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(handle, query.data(), static_cast<int>(query.size()), SQLITE_PREPARE_PERSISTENT, &raw,
                           &tail) != SQLITE_OK)
      return error("");
    Statement stmt(raw);
    if (!stmt) return fail("the query holds no statement");
    std::string_view rest(tail, static_cast<size_t>(query.data() + query.size() - tail));
    if (!blank(rest)) {
      sqlite3_stmt* next = nullptr;
      int rc = sqlite3_prepare_v3(handle, rest.data(), static_cast<int>(rest.size()), 0, &next, nullptr);
      sqlite3_finalize(next);
      if (rc != SQLITE_OK || next) return fail("only one statement per call is allowed");
    }
    return stmt;
  }

  Result<const Prepared*> cached(const std::string& query) {
    if (auto it = cache.find(query); it != cache.end()) return &it->second;
    Statement stmt = TRY(prepare(query));
    if (cache.size() >= kCachedStatements) cache.clear();
    std::vector<int> slots = value_slots(stmt.get());
    return &cache.emplace(query, Prepared{std::move(stmt), std::move(slots)}).first->second;
  }

  Result<Json> run(const std::string& query, const Json& values, RowForm want_rows) {
    if (!values.is_null() && !values.is_array()) return fail("the values must be an array");
    if (query.size() > static_cast<size_t>(INT_MAX)) return fail("the query is too long");
    // SQLite would stop reading at a NUL and silently drop the rest of the text.
    if (query.find('\0') != std::string::npos) return fail("the query holds a NUL character");
    std::lock_guard lock(mutex);
    const Prepared* prepared = TRY(cached(query));
    sqlite3_stmt* raw = prepared->stmt.get();
    // Ready for the next call whatever happens here; a statement left running would hold its lock.
    struct Rewind {
      sqlite3_stmt* stmt;
      ~Rewind() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
      }
    } rewind{raw};
    return step(raw, prepared->slots, values, want_rows);
  }

  Result<Json> step(sqlite3_stmt* stmt, const std::vector<int>& slots, const Json& values, RowForm want_rows) {
    if (values.is_array()) TRY_VOID(bind_values(stmt, slots, values));
    if (want_rows != RowForm::kNone) return rows(stmt, want_rows == RowForm::kCompact);
    sqlite3_int64 changes_before = sqlite3_total_changes64(handle);
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return error("");
    }
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE, so a statement that
    // changed nothing (DDL among them) must not report it.
    sqlite3_int64 affected = sqlite3_total_changes64(handle) == changes_before ? 0 : sqlite3_changes64(handle);
    return Json::array({affected, static_cast<int64_t>(sqlite3_last_insert_rowid(handle))});
  }

  // The rows as JSON text written straight from the statement: objects keyed by column name, or with
  // `compact` {"columns": [names], "rows": [[values], ...]}.
  Result<Json> rows(sqlite3_stmt* stmt, bool compact) {
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return error("");
    // Read after the first step: a statement prepared before a change of its table's columns is
    // prepared again by that step.
    Members members(stmt);
    std::string out;
    std::vector<std::string> keys;  // `"name":`, written once
    if (compact) {
      out += "{\"columns\":[";
      for (size_t m = 0; m < members.names.size(); ++m) {
        if (m) out += ',';
        append_json_string(out, members.names[m], kRowText);
      }
      out += "],\"rows\":[";
    } else {
      out += '[';
      for (const auto& name : members.names) {
        std::string key;
        append_json_string(key, name, kRowText);
        keys.push_back(std::move(key) + ':');
      }
    }
    for (bool first = true; rc == SQLITE_ROW; first = false, rc = sqlite3_step(stmt)) {
      if (!first) out += ',';
      out += compact ? '[' : '{';
      for (size_t m = 0; m < members.source.size(); ++m) {
        if (m) out += ',';
        if (!compact) out += keys[m];
        append_column(out, stmt, members.source[m]);
      }
      out += compact ? ']' : '}';
    }
    if (rc != SQLITE_DONE) return error("");
    out += compact ? "]}" : "]";
    return written_json(out);
  }
};

SqlService::SqlService(fs::path folder) : folder_(std::move(folder)) {}
SqlService::~SqlService() = default;

Result<std::string> SqlService::load(const std::string& db) {
  TRY_VOID(check_name(db));
  std::lock_guard lock(mutex_);
  if (connections_.contains(db)) return db;

  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return fail("cannot create the folder " + folder_.string() + ": " + ec.message());
  auto connection = std::make_shared<Connection>();
  fs::path path = folder_ / db.substr(kScheme.size());
  int rc = sqlite3_open_v2(path.c_str(), &connection->handle,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return connection->error("cannot open " + db + ": ");

  sqlite3* h = connection->handle;
  sqlite3_limit(h, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_busy_timeout(h, kBusyTimeoutMs);
  if (sqlite3_exec(h, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;", nullptr, nullptr, nullptr) != SQLITE_OK)
    return connection->error("cannot set up " + db + ": ");
  sqlite3_set_authorizer(h, authorize, nullptr);
  connections_.emplace(db, std::move(connection));
  return db;
}

Result<std::shared_ptr<SqlService::Connection>> SqlService::loaded(const std::string& db) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(db);
  if (it == connections_.end()) return fail("database " + db + " is not loaded");
  return it->second;
}

Result<Json> SqlService::execute(const std::string& db, const std::string& query, const Json& values) {
  auto connection = TRY(loaded(db));
  return connection->run(query, values, RowForm::kNone);
}

Result<Json> SqlService::execute_each(const std::string& db, const Json& statements, bool stop_at_failure) {
  if (!statements.is_array()) return fail("the statements must be an array");
  for (const Json& statement : statements) {
    if (!statement.is_object() || !statement.contains("query") || !statement["query"].is_string())
      return fail("each statement must be an object with a query text");
    if (statement.contains("values") && !statement["values"].is_null() && !statement["values"].is_array())
      return fail("the values must be an array");
  }
  auto connection = TRY(loaded(db));
  static const Json kNoValues;
  Json outcomes = Json::array();
  for (const Json& statement : statements) {
    const Json& values = statement.contains("values") ? statement["values"] : kNoValues;
    auto outcome = connection->run(statement["query"].get_ref<const std::string&>(), values, RowForm::kNone);
    Json entry = Json::object();
    if (outcome.ok()) entry["ok"] = std::move(*outcome);
    else entry["err"] = outcome.error().message;
    outcomes.push_back(std::move(entry));
    if (!outcome.ok() && stop_at_failure) break;
  }
  return outcomes;
}

Result<Json> SqlService::select(const std::string& db, const std::string& query, const Json& values, bool compact) {
  auto connection = TRY(loaded(db));
  return connection->run(query, values, compact ? RowForm::kCompact : RowForm::kRecords);
}

Result<bool> SqlService::close(const std::optional<std::string>& db) {
  std::lock_guard lock(mutex_);
  if (db) connections_.erase(*db);
  else connections_.clear();
  return true;
}

}  // namespace corvina::services
