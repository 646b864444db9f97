#include "sql_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

namespace corvina::services {
namespace {
namespace fs = std::filesystem;

struct SqlServiceTest : ::testing::Test {
  fs::path root;
  fs::path folder;
  std::unique_ptr<SqlService> sql;

  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "corvina-sql-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    folder = root / "config" / "no.tamrik.corvina";
    sql = std::make_unique<SqlService>(folder);
  }
  void TearDown() override {
    sql.reset();
    fs::remove_all(root);
  }

  Json ok(Result<Json> r) {
    EXPECT_TRUE(r.ok()) << r.error().message;
    return r.ok() ? r.value() : Json();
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
  const char* refused[] = {
      "../x.db",        "sqlite:../x.db", "sqlite:a/b.db", "sqlite:/tmp/x.db", "sqlite:..",    "sqlite:x..db",
      "sqlite:a\\b.db", "sqlite:",        "sqlite:.",      "kvx.db",           "SQLITE:kvx.db"};
  for (const char* name : refused) {
    auto loaded = sql->load(name);
    EXPECT_FALSE(loaded.ok()) << name;
  }
  EXPECT_FALSE(sql->load(std::string("sqlite:a\0b", 10)).ok());
  EXPECT_FALSE(fs::exists(root / "config" / "x.db"));
}

TEST_F(SqlServiceTest, DollarParametersBindByName) {
  ASSERT_TRUE(sql->load("sqlite:kvx.db").ok());
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "select $2 as b, $1 as a", Json::array({"A", "B"}))),
            Json::parse(R"([{"b":"B","a":"A"}])"));
  // Repeated and anonymous parameters, and every kind of value.
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "select $1 as x, $1 as y", Json::array({7}))),
            Json::parse(R"([{"x":7,"y":7}])"));
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "select ? as x, ? as y, ?1 as z", Json::array({1, 2}))),
            Json::parse(R"([{"x":1,"y":2,"z":1}])"));
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "select $1 a, $2 b, $3 c, $4 d, $5 e, $6 f",
                           Json::array({nullptr, true, 1.5, -3, "t\xC3\xA6xt", Json::array({1, 2})}))),
            Json::parse(R"([{"a":null,"b":1,"c":1.5,"d":-3,"e":"tæxt","f":"[1,2]"}])"));
  // Many parameters, written in reverse, and names that only look like numbers.
  std::string query = "select ";
  Json values = Json::array();
  for (int n = 300; n >= 1; --n) query += "$" + std::to_string(n) + (n > 1 ? " + " : " as total, $01 as z, :1 as c");
  for (int n = 1; n <= 300; ++n) values.push_back(n == 300 ? 1000 : 0);
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", query, values)), Json::parse(R"([{"total":1000,"z":null,"c":null}])"));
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
  EXPECT_FALSE(sql->execute("sqlite:kvx.db", "INSERT INTO c VALUES (42)", nullptr).ok());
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
  EXPECT_TRUE(sql->select("sqlite:kvx.db", "SELECT 1", nullptr).ok());
  EXPECT_FALSE(sql->select("sqlite:kvx.db", std::string("SELECT 1\0; DROP", 15), nullptr).ok());
  EXPECT_TRUE(sql->close("sqlite:other.db").ok());
  EXPECT_TRUE(sql->close("sqlite:kvx.db").ok());
  EXPECT_FALSE(sql->select("sqlite:kvx.db", "SELECT 1", nullptr).ok());
  EXPECT_TRUE(sql->close(std::nullopt).ok());
}

TEST_F(SqlServiceTest, OneGuardedConnectionServesManyThreads) {
  ASSERT_TRUE(sql->load("sqlite:kvx.db").ok());
  ok(sql->execute("sqlite:kvx.db", "CREATE TABLE n (v INTEGER)", nullptr));
  std::vector<std::thread> threads;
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
  ASSERT_EQ(stopped.size(), 3u);
  EXPECT_EQ(stopped[0], Json::parse(R"({"ok":[0,0]})"));
  EXPECT_EQ(stopped[1], Json::parse(R"({"ok":[1,1]})"));
  EXPECT_NE(stopped[2]["err"].get<std::string>().find("NOT NULL"), std::string::npos);
  // What ran before the failure stays committed; nothing after it ran.
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "SELECT v FROM t ORDER BY id", nullptr)), Json::parse(R"([{"v":"a"}])"));

  // Without the stop every statement is tried; the failure is reported in its place.
  Json all = ok(sql->execute_each("sqlite:kvx.db", Json(Json::array_t(list.begin() + 1, list.end())), false));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(all[0].contains("ok"));
  EXPECT_TRUE(all[1].contains("err"));
  EXPECT_EQ(all[2], Json::parse(R"({"ok":[1,3]})"));
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "SELECT v FROM t ORDER BY id", nullptr)),
            Json::parse(R"([{"v":"a"},{"v":"a"},{"v":"c"}])"));

  // A list that is not well formed runs nothing.
  for (const char* bad : {R"({"query": "DELETE FROM t"})", R"([{"query": "DELETE FROM t"}, {"values": []}])",
                          R"([{"query": "DELETE FROM t"}, {"query": "DELETE FROM t", "values": 1}])"}) {
    EXPECT_FALSE(sql->execute_each("sqlite:kvx.db", Json::parse(bad), true).ok()) << bad;
  }
  EXPECT_EQ(ok(sql->select("sqlite:kvx.db", "SELECT count(*) AS n FROM t", nullptr)), Json::parse(R"([{"n":3}])"));
  EXPECT_FALSE(sql->execute_each("sqlite:missing.db", Json::array(), true).ok());
}

}  // namespace
}  // namespace corvina::services
