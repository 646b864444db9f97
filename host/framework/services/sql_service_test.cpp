/*
 * Drives the SQL service through its public calls against real SQLite files, checking binding, row
 * text, refusals, locking and memory use. The fixture gives each test a fresh temporary folder and
 * a service of its own, so a test must load a database before it can query it. Answers mostly pass
 * through ok(), which writes them as JSON text and parses them back, so they can be compared as
 * values; tests about exact escapes or digits compare the written text directly. The replaced
 * global allocation operators feed one counter, which the last test reads before and after a
 * select.
 */
#include "sql_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "../../base/json_parse.h"
#include "../../base/json_writer.h"

// The counting operators below pair malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts the program's heap allocations, so a test can tell an answer built per value from one built
// in a few pieces.
std::atomic<long> g_allocations{0};
// Replaces the allocator for the whole test program, so a count covers every thread and library
// that goes through this operator. SQLite's own C allocations bypass it. The counter needs no
// ordering with other memory, hence relaxed. A request for zero bytes asks malloc for one, because
// operator new must return a non-null pointer while malloc(0) may return null.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the operator above came from malloc, so both the plain and the sized form must hand
// it to free; leaving one to the library would mix allocators.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace corvina::services {
namespace {
namespace fs = std::filesystem;

struct SqlServiceTest : ::testing::Test {
  fs::path root;
  fs::path folder;
  std::unique_ptr<SqlService> sql;

  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // string that outlives the call.
    std::string tmpl = (fs::temp_directory_path() / "corvina-sql-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    // Neither level exists yet, so a successful load also shows that the service creates the whole
    // path.
    folder = root / "config" / "no.tamrik.corvina";
    sql = std::make_unique<SqlService>(folder);
  }
  void TearDown() override {
    // The service goes first, so its connections are closed before their files are removed.
    sql.reset();
    fs::remove_all(root);
  }

  // The answer as the page reads it: written as the bridge writes it, and read back.
  Json ok(Result<Json> r) {
    // A failed answer is recorded without ending the test, and the null returned in its place then
    // fails the caller's comparison as well. The message is read only when the check fails, since
    // a successful result has no error to show.
    EXPECT_TRUE(r.ok()) << r.error().message;
    if (!r.ok()) return Json();
    // A select answers with JSON text that is already written, so it must be parsed before it can
    // equal a structured value.
    auto read = parse_json(to_json_text(r.value(), JsonText::kAsciiOnly));
    EXPECT_TRUE(read.ok()) << to_json_text(r.value(), JsonText::kAsciiOnly);
    return read.ok() ? *read : Json();
  }
};

TEST_F(SqlServiceTest, LoadCreatesTheFolderAndSetsUpTheConnection) {
  auto loaded = sql->load("sqlite:kvx.db");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(*loaded, "sqlite:kvx.db");
  EXPECT_TRUE(fs::exists(folder / "kvx.db"));
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "PRAGMA journal_mode", Json::array())),
            Json::parse(R"([{"journal_mode":"wal"}])"));
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "PRAGMA busy_timeout", Json::array())),
            Json::parse(R"([{"timeout":10000}])"));
  // A second load reuses the open connection.
  EXPECT_TRUE(sql->load("sqlite:kvx.db").ok());
}

TEST_F(SqlServiceTest, LoadAcceptsOnlyNamesInsideTheFolder) {
  // The prefix is matched by case, so "SQLITE:" is refused, and two dots are refused anywhere in
  // the name, even in "x..db" where they climb nowhere.
  const char* refused[] = {
      "../x.db",        "sqlite:../x.db", "sqlite:a/b.db", "sqlite:/tmp/x.db", "sqlite:..",    "sqlite:x..db",
      "sqlite:a\\b.db", "sqlite:",        "sqlite:.",      "kvx.db",           "SQLITE:kvx.db"};
  for (const char* name : refused) {
    auto loaded = sql->load(name);
    EXPECT_FALSE(loaded.ok()) << name;
  }
  // The length of 10 covers the 7 characters of "sqlite:" plus a, NUL and b. Without it the string
  // would end at the NUL and become "sqlite:a", an acceptable name.
  EXPECT_FALSE(sql->load(std::string("sqlite:a\0b", 10)).ok());
  // This is where "sqlite:../x.db" would have landed, one level above the service's folder.
  EXPECT_FALSE(fs::exists(root / "config" / "x.db"));
}

TEST_F(SqlServiceTest, DollarParametersBindByName) {
  ASSERT_TRUE(sql->load("sqlite:kvx.db").ok());
  // SQLite numbers named parameters by first appearance, so $2 has index 1 here; binding by
  // position would put "A" into b.
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "select $2 as b, $1 as a", Json::array({"A", "B"}))),
            Json::parse(R"([{"b":"B","a":"A"}])"));
  // Repeated and anonymous parameters, and every kind of value.
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "select $1 as x, $1 as y", Json::array({7}))),
            Json::parse(R"([{"x":7,"y":7}])"));
  // ?1 refers to index 1, which the first ? already holds, so x and z share one parameter and two
  // values are enough.
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "select ? as x, ? as y, ?1 as z", Json::array({1, 2}))),
            Json::parse(R"([{"x":1,"y":2,"z":1}])"));
  // True arrives as the integer 1, and a nested array is stored as its JSON text, so f comes back
  // as a string and not as a list.
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "select $1 a, $2 b, $3 c, $4 d, $5 e, $6 f",
                           Json::array({nullptr, true, 1.5, -3, "t\xC3\xA6xt", Json::array({1, 2})}))),
            Json::parse(R"([{"a":null,"b":1,"c":1.5,"d":-3,"e":"tæxt","f":"[1,2]"}])"));
  // Many parameters, written in reverse, and names that only look like numbers.
  std::string query = "select ";
  Json values = Json::array();
  // $300 must be read with all its digits to reach values[299], the one entry holding 1000; the
  // others add 0. A single unbound term would turn the whole sum into null. $01 and :1 are not
  // taken as numbers, so they stay unbound and read as null.
  for (int n = 300; n >= 1; --n) query += "$" + std::to_string(n) + (n > 1 ? " + " : " as total, $01 as z, :1 as c");
  for (int n = 1; n <= 300; ++n) values.push_back(n == 300 ? 1000 : 0);
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", query, values)), Json::parse(R"([{"total":1000,"z":null,"c":null}])"));
  // $3 asks for values[2], but one value was given. A parameter without a value is left as NULL
  // and is not an error.
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "select $3 as c, $1 as a", Json::array({"x"}))),
            Json::parse(R"([{"c":null,"a":"x"}])"));
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "select x'0102ff' as blob", Json::array())),
            Json::parse(R"([{"blob":[1,2,255]}])"));
}

TEST_F(SqlServiceTest, ExecuteReportsRowsAffectedAndLastId) {
  ASSERT_TRUE(sql->load("sqlite:kvx.db").ok());
  EXPECT_EQ(ok(sql->execute("sqlite:kvx.db", "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)", nullptr)),
            Json::array({0, 0}));
  EXPECT_EQ(ok(sql->execute("sqlite:kvx.db", "INSERT INTO t (v) VALUES ($1), ($2)", Json::array({"a", "b"}))),
            Json::array({2, 2}));
  // SQLite's change count still holds the 2 rows of the insert at this point; the service reports
  // 0 because the total did not move. The last row id belongs to the connection and stays at 2,
  // also through the update below.
  EXPECT_EQ(ok(sql->execute("sqlite:kvx.db", "CREATE INDEX i ON t (v)", Json::array())), Json::array({0, 2}));
  EXPECT_EQ(ok(sql->execute("sqlite:kvx.db", "UPDATE t SET v = $1 WHERE id = $2", Json::array({"z", 1}))),
            Json::array({1, 2}));
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "SELECT id, v FROM t ORDER BY id", Json::array())),
            Json::parse(R"([{"id":1,"v":"z"},{"id":2,"v":"b"}])"));
  // A column name given twice is one member, holding the last value, in the place of the first.
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "SELECT id AS a, v, 'x' AS a FROM t ORDER BY id", Json::array())).dump(),
            R"([{"a":"x","v":"z"},{"a":"x","v":"b"}])");
}

TEST_F(SqlServiceTest, CompactRowsFollowTheRecordsRule) {
  ASSERT_TRUE(sql->load("sqlite:kvx.db").ok());
  ASSERT_TRUE(sql->execute("sqlite:kvx.db", "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, b BLOB)", nullptr).ok());
  ASSERT_TRUE(sql->execute("sqlite:kvx.db", "INSERT INTO t (v, b) VALUES ('z', x'00ff'), (NULL, NULL)", nullptr).ok());
  // The last query matches no row and still lists its column, since the names are read from the
  // statement after its first step, whether or not that step gave a row.
  const std::pair<std::string, std::string> cases[] = {
      {"SELECT id, v, b FROM t ORDER BY id", R"({"columns":["id","v","b"],"rows":[[1,"z",[0,255]],[2,null,null]]})"},
      // One place per name (the first), the last of its values, as in the records.
      {"SELECT id AS a, v, 'x' AS a FROM t ORDER BY id", R"({"columns":["a","v"],"rows":[["x","z"],["x",null]]})"},
      {"SELECT id, v AS \"__proto__\" FROM t WHERE id = 1", R"({"columns":["id","__proto__"],"rows":[[1,"z"]]})"},
      {"SELECT id AS a, v AS a FROM t WHERE 0", R"({"columns":["a"],"rows":[]})"},
  };
  for (const auto& [query, expected] : cases)
    EXPECT_EQ(ok(sql->select("sqlite:kvx.db", query, nullptr, true)).dump(), expected) << query;
}

TEST_F(SqlServiceTest, ForeignKeysAreOnAndStayOn) {
  ASSERT_TRUE(sql->load("sqlite:kvx.db").ok());
  ok(sql->execute("sqlite:kvx.db", "CREATE TABLE p (id INTEGER PRIMARY KEY)", nullptr));
  ok(sql->execute("sqlite:kvx.db", "CREATE TABLE c (p INTEGER REFERENCES p(id))", nullptr));
  // Table p is empty, so 42 has no parent row.
  EXPECT_FALSE(sql->execute("sqlite:kvx.db", "INSERT INTO c VALUES (42)", nullptr).ok());
  // The authorizer refuses this while the statement is being prepared. Turning the setting on, or
  // reading it without an argument, passes.
  EXPECT_FALSE(sql->execute("sqlite:kvx.db", "PRAGMA foreign_keys = OFF", nullptr).ok());
  EXPECT_TRUE(sql->execute("sqlite:kvx.db", "PRAGMA foreign_keys = ON", nullptr).ok());
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "PRAGMA foreign_keys", nullptr)), Json::parse(R"([{"foreign_keys":1}])"));
  EXPECT_FALSE(sql->execute("sqlite:kvx.db", "INSERT INTO c VALUES (42)", nullptr).ok());
}

TEST_F(SqlServiceTest, RefusesWhatCouldReachOtherFilesOrRunSeveralStatements) {
  ASSERT_TRUE(sql->load("sqlite:kvx.db").ok());
  struct Case {
    const char* query;
    bool ok;
  };
  // Text after the first statement is accepted when it is blank or semicolons, or when preparing
  // it yields no statement, as with a comment. "garbage" is refused because it does not prepare at
  // all. An empty, blank or comment-only query prepares without error but gives no statement,
  // which counts as a failure.
  const Case cases[] = {
      {"ATTACH DATABASE '/tmp/corvina-attached.db' AS other", false},
      {"SELECT 1; SELECT 2", false},
      {"SELECT 1; DROP TABLE x", false},
      {"SELECT 1; garbage", false},
      {"SELECT 1;", true},
      {"SELECT 1; -- a comment", true},
      {"  SELECT 1  ;  ;\n", true},
      {"", false},
      {"   ", false},
      {"-- only a comment", false},
      {"SELEC 1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sql->execute("sqlite:kvx.db", c.query, nullptr).ok(), c.ok) << c.query;
  EXPECT_FALSE(fs::exists("/tmp/corvina-attached.db"));
}

TEST_F(SqlServiceTest, BadCallsFailClearly) {
  EXPECT_EQ(sql->select("sqlite:kvx.db", "SELECT 1", nullptr).error().message, "database sqlite:kvx.db is not loaded");
  ASSERT_TRUE(sql->load("sqlite:kvx.db").ok());
  EXPECT_FALSE(sql->select("sqlite:kvx.db", "SELECT 1", Json::object()).ok());
  EXPECT_FALSE(sql->select("sqlite:kvx.db", "SELECT 1", "x").ok());
  // Null stands for no values, unlike an object or a text, which are refused.
  EXPECT_TRUE(sql->select("sqlite:kvx.db", "SELECT 1", nullptr).ok());
  // The 15 characters include the NUL and what follows it; SQLite alone would stop at the NUL and
  // run just "SELECT 1".
  EXPECT_FALSE(sql->select("sqlite:kvx.db", std::string("SELECT 1\0; DROP", 15), nullptr).ok());
  // Closing a database that was not loaded succeeds, as does closing all of them when none is
  // open.
  EXPECT_TRUE(sql->close("sqlite:other.db").ok());
  EXPECT_TRUE(sql->close("sqlite:kvx.db").ok());
  EXPECT_FALSE(sql->select("sqlite:kvx.db", "SELECT 1", nullptr).ok());
  EXPECT_TRUE(sql->close(std::nullopt).ok());
}

TEST_F(SqlServiceTest, OneGuardedConnectionServesManyThreads) {
  ASSERT_TRUE(sql->load("sqlite:kvx.db").ok());
  ok(sql->execute("sqlite:kvx.db", "CREATE TABLE n (v INTEGER)", nullptr));
  std::vector<std::thread> threads;
  // The threads share one SQLite handle, opened without SQLite's own mutex, and one cached
  // statement for the identical query text. The connection's lock therefore has to cover binding,
  // stepping and resetting together. Eight threads with 100 inserts each give the 800 rows counted
  // after the joins.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(sql->execute("sqlite:kvx.db", "INSERT INTO n VALUES ($1)", Json::array({t * 1000 + i})).ok());
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "SELECT count(*) AS n FROM n", nullptr)), Json::parse(R"([{"n":800}])"));
}

TEST_F(SqlServiceTest, StatementsInOneCallRunInOrderEachCommittedAndStopAtTheFirstFailureWhenAsked) {
  ASSERT_TRUE(sql->load("sqlite:kvx.db").ok());
  const Json list = Json::parse(R"sql([
    {"query": "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL)"},
    {"query": "INSERT INTO t (v) VALUES ($1)", "values": ["a"]},
    {"query": "INSERT INTO t (v) VALUES ($1)", "values": [null]},
    {"query": "INSERT INTO t (v) VALUES ($1)", "values": ["c"]}
  ])sql");
  Json stopped = ok(sql->execute_each("sqlite:kvx.db", list, true));
  // Three outcomes for four statements: the failed one is reported, and the one after it has no
  // entry.
  ASSERT_EQ(stopped.size(), 3u);
  EXPECT_EQ(stopped[0], Json::parse(R"({"ok":[0,0]})"));
  EXPECT_EQ(stopped[1], Json::parse(R"({"ok":[1,1]})"));
  EXPECT_NE(stopped[2]["err"].get<std::string>().find("NOT NULL"), std::string::npos);
  // What ran before the failure stays committed; nothing after it ran.
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "SELECT v FROM t ORDER BY id", nullptr)), Json::parse(R"([{"v":"a"}])"));

  // Without the stop every statement is tried; the failure is reported in its place.
  Json all = ok(sql->execute_each("sqlite:kvx.db", Json(Json::array_t(list.begin() + 1, list.end())), false));
  // The table already exists, so this run starts from the second statement of the list.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(all[0].contains("ok"));
  EXPECT_TRUE(all[1].contains("err"));
  // The first insert of this run took id 2 and the refused null used none, so "c" gets 3.
  EXPECT_EQ(all[2], Json::parse(R"({"ok":[1,3]})"));
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "SELECT v FROM t ORDER BY id", nullptr)),
            Json::parse(R"([{"v":"a"},{"v":"a"},{"v":"c"}])"));

  // A list that is not well formed runs nothing.
  for (const char* bad : {R"({"query": "DELETE FROM t"})", R"([{"query": "DELETE FROM t"}, {"values": []}])",
                          R"([{"query": "DELETE FROM t"}, {"query": "DELETE FROM t", "values": 1}])"}) {
    // Every list holds a valid DELETE, first in the two arrays, so checking statements one at a
    // time while running them would already have emptied the table.
    EXPECT_FALSE(sql->execute_each("sqlite:kvx.db", Json::parse(bad), true).ok()) << bad;
  }
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "SELECT count(*) AS n FROM t", nullptr)), Json::parse(R"([{"n":3}])"));
  // The database is looked up before the loop, so even an empty list fails when it is not loaded.
  EXPECT_FALSE(sql->execute_each("sqlite:missing.db", Json::array(), true).ok());
}

TEST_F(SqlServiceTest, RowsReachThePageExactlyAsStored) {
  ASSERT_TRUE(sql->load("sqlite:kvx.db").ok());
  struct Case {
    const char* expression;
    const char* wire;  // the value as the page receives it
  };
  const Case cases[] = {
      // Whole numbers beyond 2^53 keep every digit; the page's reader decides what to make of them.
      {"9007199254740993", "9007199254740993"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"0.1", "0.1"},
      {"-2.5e-300", "-2.5e-300"},
      {"9e999", "null"},
      {"NULL", "null"},
      {"x'00ff10'", "[0,255,16]"},
      {"x''", "[]"},
      {"'say \"hi\" \\ there'", R"("say \"hi\" \\ there")"},
      {"'a' || char(10) || char(9) || char(1) || 'b'", R"("a\n\t\u0001b")"},
      {"'bl\xC3\xA5"
       "b\xC3\xA6r \xF0\x9F\x98\x80'",
       R"("bl\u00e5b\u00e6r \ud83d\ude00")"},
      // Text that is not UTF-8 cannot cross as it is.
      {"CAST(x'ff41' AS TEXT)", R"("\ufffdA")"},
  };
  for (const auto& c : cases) {
    // The second column shows that the separator and the next member stay intact after each kind
    // of value.
    std::string query = std::string("SELECT ") + c.expression + " AS v, 1 AS n";
    auto records = sql->select("sqlite:kvx.db", query, nullptr);
    ASSERT_TRUE(records.ok()) << query << ": " << records.error().message;
    // Compared as text and not through ok(), since parsing would undo the escapes under test.
    EXPECT_EQ(to_json_text(*records, JsonText::kAsciiOnly), std::string("[{\"v\":") + c.wire + ",\"n\":1}]") << query;
    auto compact = sql->select("sqlite:kvx.db", query, nullptr, true);
    ASSERT_TRUE(compact.ok()) << query;
    EXPECT_EQ(to_json_text(*compact, JsonText::kAsciiOnly),
              std::string(R"({"columns":["v","n"],"rows":[[)") + c.wire + ",1]]}")
        << query;
  }
  // Column names are written as texts too.
  auto named = sql->select("sqlite:kvx.db", "SELECT 1 AS \"q\"\"\xC3\xA6\"", nullptr);
  ASSERT_TRUE(named.ok());
  // The doubled quote in the SQL name stands for one quote, which JSON then escapes in its own
  // way.
  EXPECT_EQ(to_json_text(*named, JsonText::kAsciiOnly), R"([{"q\"\u00e6":1}])");
}

TEST_F(SqlServiceTest, ManyRowsAreWrittenInAFewPiecesNotOnePerValue) {
  ASSERT_TRUE(sql->load("sqlite:kvx.db").ok());
  ASSERT_TRUE(
      sql->execute("sqlite:kvx.db", "CREATE TABLE m (id TEXT, conv TEXT, content TEXT, n INTEGER, r REAL)", nullptr)
          .ok());
  constexpr int kRows = 2000;
  // BEGIN and COMMIT travel as ordinary statements on the same connection, so the inserts share
  // one transaction and are not committed one by one.
  Json list = Json::array({{{"query", "BEGIN"}}});
  for (int i = 0; i < kRows; ++i)
    list.push_back({{"query", "INSERT INTO m VALUES ($1, $2, $3, $4, $5)"},
                    {"values", {"id-" + std::to_string(i), "c", std::string(200, 'x'), i, i / 4.0}}});
  list.push_back({{"query", "COMMIT"}});
  ASSERT_TRUE(sql->execute_each("sqlite:kvx.db", list, true).ok());
  for (bool compact : {false, true}) {
    long before = g_allocations.load();
    auto answer = sql->select("sqlite:kvx.db", "SELECT * FROM m ORDER BY n", nullptr, compact);
    // Taken before any assertion, so that only the select is counted.
    long allocations = g_allocations.load() - before;
    ASSERT_TRUE(answer.ok());
    // The answer holds 2000 rows of 5 values, so even one allocation per row would far exceed the
    // limit, while a single growing string stays well below it.
    EXPECT_LT(allocations, 100) << (compact ? "compact" : "records");
    Json read = ok(std::move(answer));
    const Json& last = compact ? read["rows"].back() : read.back();
    // The last row has i = 1999, and 1999 / 4.0 gives 499.75.
    EXPECT_EQ(last, compact ? Json::parse(R"(["id-1999","c",")" + std::string(200, 'x') + R"(",1999,499.75])")
                            : Json::parse(R"({"id":"id-1999","conv":"c","content":")" + std::string(200, 'x') +
                                          R"(","n":1999,"r":499.75})"));
  }
}

}  // namespace
}  // namespace corvina::services
