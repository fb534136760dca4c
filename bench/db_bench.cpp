// The database figures: one refresh of the list tick (the panel's data
// module against plain C and Qt's Firebird driver, embedded, on loopback and
// behind a delaying relay that counts round trips), and Last over the list
// table against plain C fetching every row, with the memory it keeps.
//
//   db_bench make ROWS...             databases of ROWS members, embedded and on the server
//   db_bench refresh MODE ROWS PAIRS  MODE: embedded, loopback or delayed (5 ms each way)
//   db_bench last MODE ROWS PAIRS     each measurement in a fresh process
//
// The server and folders come from the environment bench/run sets:
// BENCH_DIR, BENCH_SERVER_PORT, BENCH_SERVER_DIR, BENCH_SERVER_PASSWORD_FILE.

#include "bench/bench_stats.hpp"
#include "bench/loopback_proxy.hpp"
#include "bench/plain_c_peer.h"

#include "data/data_module.hpp"
#include "db/embedded_engine.hpp"
#include "tools/painel_db/schema.hpp"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// An unset or empty variable throws, and main reports it as exit code 1 with the variable's name.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) throw std::runtime_error(std::string("missing ") + name);
    return v;
}

// Only the first line of the file is used; if the file cannot be opened, getline leaves the
// password empty.
std::string serverPassword() {
    std::ifstream in(env("BENCH_SERVER_PASSWORD_FILE"));
    std::string password;
    std::getline(in, password);
    return password;
}

// For 1000 rows this gives "bench-1000.fdb", the same name in the embedded folder and the
// server's.
std::string fileName(long rows) { return "bench-" + std::to_string(rows) + ".fdb"; }

// Where one contender connects.
struct Target {
    bool embedded = true;
    int port = 0;      // server or relay port
    std::string path;  // database file
    std::string password;

    std::string connectionString() const {
        return embedded ? path : "127.0.0.1/" + std::to_string(port) + ":" + path;
    }
    std::vector<std::string> params() const {
        std::vector<std::string> p{"user_name=SYSDBA"};
        // Embedded connections send no password.
        if (!embedded) p.push_back("password=" + password);
        return p;
    }
};

Target targetFor(const std::string& mode, long rows) {
    Target t;
    t.embedded = mode == "embedded";
    if (t.embedded) {
        t.path = (fs::path(env("BENCH_DIR")) / fileName(rows)).string();
        // The embedded engine is prepared for this path before any connection to it is made.
        db::prepareEmbeddedEngine(t.path);
    } else {
        t.path = (fs::path(env("BENCH_SERVER_DIR")) / fileName(rows)).string();
        t.port = std::stoi(env("BENCH_SERVER_PORT"));
        t.password = serverPassword();
    }
    return t;
}

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---------------------------------------------------------------- make

// Builds the embedded database (tables, rows, then the indexes, which is
// much quicker than keeping them up to date row by row) and copies it into
// the server's folder. Databases of an earlier run are kept.
void make(long rows) {
    Target embedded = targetFor("embedded", rows);
    const fs::path onServer = fs::path(env("BENCH_SERVER_DIR")) / fileName(rows);
    // Builds only when the embedded file is missing, so the databases of earlier runs are reused.
    if (!fs::exists(embedded.path)) {
        // The build happens under a ".part" name and is renamed at the end, so an interrupted
        // build never leaves a file under the final name and the next run starts over.
        const fs::path building = embedded.path + ".part";
        fs::remove(building);
        db::Connection c;
        c.setDatabaseName(building.string());
        c.setParams(embedded.params());
        paineldb::createDatabase(c, 3);
        std::vector<std::string> tables, indexes;
        for (const std::string& ddl : paineldb::panelSchema())
            (ddl.starts_with("CREATE TABLE") ? tables : indexes).push_back(ddl);
        paineldb::executeEach(c, tables);
        // Members whose code is divisible by 10 get FREQUENTA 'True', so the fourth select of a
        // refresh returns a tenth of the rows.
        paineldb::executeAll(
            c,
            {"execute block as declare i integer = 1; begin while (i <= " + std::to_string(rows) +
                 ") do begin "
                 "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_CIDADE, MEM_UF, "
                 "FREQUENTA, MEM_FOTO) values (:i, 'Membro ' || :i, 'Rua ' || :i, 'Cidade', 'SP', "
                 "iif(mod(:i, 10) = 0, 'True', 'False'), '/fotos/' || :i || '.jpg'); "
                 "insert into TBL_BIBLIOTECA (BIB_CODIGO, BIB_LIVRO, BIB_STATUS) values "
                 "(:i, 'Livro ' || :i, 'Ok'); i = i + 1; end end",
             "insert into TBL_CONFIGURACAO (CON_CODIGO, COD_SENHA) values ('1', 41)"});
        paineldb::executeEach(c, indexes);
        c.close();
        fs::rename(building, embedded.path);
        // A freshly built file replaces any older server copy, which is removed so that it gets
        // copied again below.
        fs::remove(onServer);
    }
    // The copy also goes through a ".part" name, so the server folder never holds a half-copied
    // database.
    if (!fs::exists(onServer)) {
        const fs::path part = onServer.string() + ".part";
        fs::copy_file(embedded.path, part, fs::copy_options::overwrite_existing);
        fs::rename(part, onServer);
    }
}

// ---------------------------------------------------------------- refresh

// The four selects of a refresh as the panel's datasets word them.
const std::vector<std::string> kSelects = {
    "select \"TBL_BIBLIOTECA\".*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from \"TBL_BIBLIOTECA\" "
    "order by \"BIB_CODIGO\"",
    "select \"TBL_CONFIGURACAO\".*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from \"TBL_CONFIGURACAO\"",
    "select \"TBL_MEMBROS\".*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from \"TBL_MEMBROS\" "
    "order by \"MEM_CODIGO\"",
    "select * from TBL_MEMBROS\r\nwhere FREQUENTA  = 'True'",
};

// The panel's refresh, the one its list step runs.
struct Ours {
    std::unique_ptr<data::DataModule> dm;
    explicit Ours(const Target& t) {
        dm = std::make_unique<data::DataModule>(
            db::ConnectionTarget{t.connectionString(), t.params()});
        dm->open();
    }
    void refresh() {
        dm->refresh();
        // The first row's code must be "1", which checks that the refresh really fetched the
        // ordered list.
        if (dm->listCodeField().text() != "1") throw std::runtime_error("ours: wrong first row");
    }
};

struct PlainC {
    Target t;
    std::string database;
    explicit PlainC(const Target& target) : t(target), database(target.connectionString()) {}
    void refresh() {
        const char* selects[4];
        // The pointers stay valid for the call because kSelects is a constant that lives for the
        // whole program.
        for (int i = 0; i < 4; ++i) selects[i] = kSelects[static_cast<std::size_t>(i)].c_str();
        cpeer_target target{database.c_str(), "SYSDBA", t.embedded ? nullptr : t.password.c_str()};
        char error[512];
        if (cpeer_refresh(&target, selects, 4, error, sizeof error) != 0)
            throw std::runtime_error(std::string("plain C: ") + error);
    }
};

struct QtDriver {
    QSqlDatabase db;
    explicit QtDriver(const Target& t) {
        db = QSqlDatabase::addDatabase("QIBASE", "bench");
        if (!db.isValid()) throw std::runtime_error("Qt's QIBASE driver is not installed");
        if (!t.embedded) {
            db.setHostName("127.0.0.1");
            db.setPort(t.port);
            db.setPassword(QString::fromStdString(t.password));
        }
        db.setDatabaseName(QString::fromStdString(t.path));
        db.setUserName("SYSDBA");
    }
    void refresh() {
        // Each refresh attaches, runs all four selects in one transaction and detaches, so the Qt
        // contender pays for attaching as the others do.
        if (!db.open()) throw std::runtime_error("Qt: " + db.lastError().text().toStdString());
        db.transaction();
        for (const std::string& select : kSelects) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            // A select that returns no row counts as a failure, just like one that fails to run.
            if (!q.exec(QString::fromStdString(select)) || !q.next())
                throw std::runtime_error("Qt: " + q.lastError().text().toStdString());
        }
        db.commit();
        db.close();
    }
};

template <typename Peer>
void refreshPairs(const std::string& figure, Ours& ours, Peer& peer, int pairs,
                  bench::LoopbackProxy* proxy) {
    bench::Pairs times, trips;
    for (int i = 0; i < pairs; ++i) {
        double o = 0, p = 0;
        long ot = 0, pt = 0;
        auto one = [&](auto& who, double& ms, long& rt) {
            // The relay's counter is reset before each refresh, so roundTrips counts only that
            // refresh.
            if (proxy) proxy->resetCount();
            auto start = Clock::now();
            who.refresh();
            ms = millisSince(start);
            if (proxy) rt = proxy->roundTrips();
        };
        // Who goes first alternates, so neither profits from the other's warm-up.
        if (i % 2) {
            one(peer, p, pt);
            one(ours, o, ot);
        } else {
            one(ours, o, ot);
            one(peer, p, pt);
        }
        times.add(o, p);
        trips.add(static_cast<double>(ot), static_cast<double>(pt));
    }
    bench::printRow(figure, times, "ms");
    // The round-trip row is printed only when a delaying relay sits between client and server.
    if (proxy) bench::printRow(figure + ", round trips", trips, "");
}

void refresh(const std::string& mode, long rows, int pairs) {
    Target t = targetFor(mode, rows);
    std::unique_ptr<bench::LoopbackProxy> proxy;
    if (mode == "delayed") {
        // The relay forwards to the real server port with 5 ms of delay each way; every contender
        // then connects to the relay's port instead.
        proxy = std::make_unique<bench::LoopbackProxy>(t.port, 5);
        t.port = proxy->port();
    }
    const std::string where = mode == "embedded"   ? "embedded"
                              : mode == "loopback" ? "loopback"
                                                   : "5 ms each way";
    const std::string figure = "refresh, " + where + ", " + std::to_string(rows) + " rows";
    // Another program attached all along, as a shop's counter program is:
    // otherwise each detach of the only attachment closes the database and
    // the next attach opens it again, which would be timed instead.
    db::Connection bystander;
    bystander.setDatabaseName(t.connectionString());
    bystander.setParams(t.params());
    bystander.open();
    Ours ours(t);
    PlainC c(t);
    QtDriver qt(t);
    // One of each before measuring: libraries loaded, server caches warm.
    ours.refresh();
    c.refresh();
    qt.refresh();
    // Ours is measured against each peer in its own series of pairs, each series printing its own
    // rows.
    refreshPairs(figure + " vs plain C", ours, c, pairs, proxy.get());
    refreshPairs(figure + " vs Qt driver", ours, qt, pairs, proxy.get());
}

// ---------------------------------------------------------------- last

long rssKiB() {
    // The VmRSS line reads like "VmRSS:   12345 kB"; stol skips the blanks and stops at " kB",
    // giving 12345. Without that line the result is 0.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// One measurement in this process: prints ms, kept KiB, row data bytes, rows.
int lastChild(const std::string& who, const std::string& mode, long rows) {
    Target t = targetFor(mode, rows);
    // The full member list ordered by MEM_CODIGO, the same select the list table runs.
    const std::string select = kSelects[2];
    if (who == "ours") {
        data::DataModule dm(db::ConnectionTarget{t.connectionString(), t.params()});
        dm.open();
        db::Table& list = dm.listTable();
        // Closed again after open, so the measurement covers only reopening and reaching the last
        // row, not attaching.
        list.close();
        const long before = rssKiB();
        auto start = Clock::now();
        list.open();
        list.last();
        const double ms = millisSince(start);
        const long kept = rssKiB() - before;
        // Codes run from 1 to rows, so the current row's code must equal rows, the table must be
        // at its end, and every row must have been fetched.
        if (dm.listCodeField().text() != std::to_string(rows) || !list.eof() ||
            list.fetchedCount() != rows)
            throw std::runtime_error("ours: Last did not reach the last row");
        // Ours reports 0 row bytes; the byte figure comes from the plain C run.
        std::printf("%.3f %ld 0 %d\n", ms, kept, list.fetchedCount());
        return 0;
    }
    std::string database = t.connectionString();
    cpeer_target target{database.c_str(), "SYSDBA", t.embedded ? nullptr : t.password.c_str()};
    char error[512];
    cpeer_session* s = cpeer_open(&target, error, sizeof error);
    if (!s) throw std::runtime_error(std::string("plain C: ") + error);
    long count = 0, bytes = 0;
    const long before = rssKiB();
    auto start = Clock::now();
    if (cpeer_fetch_all(s, select.c_str(), &count, &bytes, error, sizeof error) != 0)
        throw std::runtime_error(std::string("plain C: ") + error);
    const double ms = millisSince(start);
    const long kept = rssKiB() - before;
    cpeer_close(s);
    std::printf("%.3f %ld %ld %ld\n", ms, kept, bytes, count);
    return 0;
}

struct ChildResult {
    double ms = 0;
    long keptKiB = 0, bytes = 0, rows = 0;
};

ChildResult runChild(const std::string& self, const std::string& who, const std::string& mode,
                     long rows) {
    // Runs this same executable again as last-child, so each measurement starts in a fresh process
    // with its own memory baseline.
    std::string command =
        "'" + self + "' last-child " + who + " " + mode + " " + std::to_string(rows);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start " + command);
    ChildResult r;
    int got = std::fscanf(pipe, "%lf %ld %ld %ld", &r.ms, &r.keptKiB, &r.bytes, &r.rows);
    // Fails when the child exits with a non-zero status or prints fewer than four numbers.
    if (::pclose(pipe) != 0 || got != 4) throw std::runtime_error("failed: " + command);
    return r;
}

void last(const std::string& self, const std::string& mode, long rows, int pairs) {
    bench::Pairs times, memory;
    long bytes = 0;
    for (int i = 0; i < pairs; ++i) {
        ChildResult o, p;
        if (i % 2) {
            p = runChild(self, "c", mode, rows);
            o = runChild(self, "ours", mode, rows);
        } else {
            o = runChild(self, "ours", mode, rows);
            p = runChild(self, "c", mode, rows);
        }
        // Both contenders read the same rows, so the plain C child's byte count stands for the row
        // data of every pair.
        bytes = p.bytes;  // the row key is among the columns
        times.add(o.ms, p.ms);
        // Pairs ours' kept memory with the plain C row data, both in MB: 2048 KiB kept against
        // 1048576 bytes gives 2.0 against 1.0, a ratio of 2.00x.
        memory.add(static_cast<double>(o.keptKiB) / 1024.0, static_cast<double>(bytes) / (1 << 20));
    }
    const std::string where = mode == "embedded" ? "embedded" : "loopback";
    bench::printRow("Last, " + where + ", " + std::to_string(rows) + " rows vs plain C", times,
                    "ms");
    bench::printRow("Last, " + where + ", " + std::to_string(rows) + " rows: RSS kept vs row data",
                    memory, "MB");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        // make accepts several sizes at once and builds each in turn.
        if (args.size() >= 2 && args[0] == "make") {
            for (std::size_t i = 1; i < args.size(); ++i) make(std::stol(args[i]));
            return 0;
        }
        if (args.size() == 4 && args[0] == "refresh") {
            // The Qt driver needs a QCoreApplication, so only refresh creates one.
            QCoreApplication app(argc, argv);
            refresh(args[1], std::stol(args[2]), std::stoi(args[3]));
            return 0;
        }
        if (args.size() == 4 && args[0] == "last") {
            // The children are started through this executable's resolved path, taken from /proc.
            last(fs::canonical("/proc/self/exe").string(), args[1], std::stol(args[2]),
                 std::stoi(args[3]));
            return 0;
        }
        if (args.size() == 4 && args[0] == "last-child")
            return lastChild(args[1], args[2], std::stol(args[3]));
        std::fprintf(stderr, "usage: db_bench make ROWS... | refresh|last MODE ROWS PAIRS\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "db_bench: %s\n", e.what());
        return 1;
    }
}
