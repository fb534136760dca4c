// The painel-db tool as the shop's staff and the demo use it: creating the
// schema, filling the demo shop, setting the ticket number, running SQL.

#include "db/fixture.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct ToolRun {
    int exitCode;
    std::string output;  // standard output and error together
};

// Wraps s in single quotes for the shell. Each embedded quote becomes '\'' (close, escaped quote,
// reopen), so it's turns into 'it'\''s' and reaches the tool as one unchanged argument.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// An empty settings file only its owner may change: nothing from the
// machine's or the user's own settings reaches the tool.
const std::string& noSettings() {
    // Function-local statics: the folder and its file are made on the first call and live until
    // the test program ends. Every later call returns the same path.
    static const dbtest::TempFolder folder;
    // The lambda runs once. The temporary ofstream creates the file empty, and mode 0600 keeps it
    // acceptable, since the tool rejects a settings file others can read (see
    // RefusesASettingsFileOthersCanRead).
    static const std::string file = [] {
        std::string name = folder.file("empty.conf");
        std::ofstream{name};
        ::chmod(name.c_str(), 0600);
        return name;
    }();
    return file;
}

// Runs the tool with the panel's settings taken from the given file only
// (none when empty), in the given working folder (the test's own when empty).
ToolRun tool(const std::vector<std::string>& args, const std::string& settings = {},
             const std::string& workingFolder = {}) {
    // An empty settings argument still passes a file, the empty one. PAINEL_CONFIG is therefore
    // always set, so the tool never looks for settings of its own.
    const std::string& config = settings.empty() ? noSettings() : settings;
    // Joined with && so the tool does not run at all if the cd fails. Files the tool writes by
    // relative path land in that folder.
    std::string command = workingFolder.empty() ? "" : "cd " + quoted(workingFolder) + " && ";
    // env -u removes these variables, so a value left in the test runner's environment cannot
    // change what the tool connects to. PAINEL_DB_TOOL is the path to the tool.
    command +=
        "env -u PAINEL_USER -u PAINEL_PASSWORD -u PAINEL_DATABASE "
        "-u PAINEL_CLIENT_LIBRARY PAINEL_CONFIG=" +
        quoted(config) + " " + quoted(PAINEL_DB_TOOL);
    for (const std::string& a : args) command += " " + quoted(a);
    command += " 2>&1";
    // Stays at -1 if popen fails, which tests read as a failed run.
    ToolRun run{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    std::size_t n;
    // Reads until fread returns 0, at end of output or on a read error.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), n);
    int status = ::pclose(pipe);
    // Only a normal exit yields its code. A tool killed by a signal reports -1, like a failed
    // popen.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(PainelDb, CreateMakesTheSchema) {
    dbtest::TempFolder folder;
    std::string path = folder.file("novo.fdb");
    ToolRun run = tool({"create", path});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto connection = dbtest::makeConnection(path, dbtest::embeddedParams());
    // SYSTEM_FLAG = 0 keeps only user tables. Names are trimmed because the system tables store
    // them space-padded.
    EXPECT_EQ(dbtest::readRows(*connection,
                               "select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                               "where RDB$SYSTEM_FLAG = 0 order by 1"),
              (Rows{{"TBL_BIBLIOTECA"}, {"TBL_CONFIGURACAO"}, {"TBL_MEMBROS"}}));
    // The coalesce calls cover flags that may be null. The join gives one row per index column, so
    // an index over two columns would show up twice and fail the comparison.
    EXPECT_EQ(
        dbtest::readRows(*connection,
                         "select trim(i.RDB$INDEX_NAME), coalesce(i.RDB$UNIQUE_FLAG, 0), "
                         "trim(s.RDB$FIELD_NAME) from RDB$INDICES i join RDB$INDEX_SEGMENTS s "
                         "on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                         "where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 order by 1"),
        (Rows{{"IND_COD_MEM", "0", "MEM_CODIGO"},
              {"IND_NOME_MEM", "0", "MEM_NOME"},
              {"IND_PROMOCAO", "0", "BIB_CODIGO"},
              {"MEMBROS_PK", "1", "MEM_CODIGO"}}));
    // The column counts pin the shape of both tables, so an added or dropped field fails here.
    EXPECT_EQ(dbtest::readRows(*connection,
                               "select count(*) from RDB$RELATION_FIELDS "
                               "where RDB$RELATION_NAME = 'TBL_CONFIGURACAO'"),
              (Rows{{"26"}}));
    EXPECT_EQ(dbtest::readRows(*connection,
                               "select count(*) from RDB$RELATION_FIELDS "
                               "where RDB$RELATION_NAME = 'TBL_MEMBROS'"),
              (Rows{{"15"}}));
    // Without --dialect the tool creates a dialect 3 database.
    EXPECT_EQ(connection->dbSqlDialect(), 3);
}

TEST(PainelDb, CreateInDialectOne) {
    dbtest::TempFolder folder;
    std::string path = folder.file("velho.fdb");
    ASSERT_EQ(tool({"create", "--dialect", "1", path}).exitCode, 0);
    auto connection = dbtest::makeConnection(path, dbtest::embeddedParams());
    connection->open();
    EXPECT_EQ(connection->dbSqlDialect(), 1);
}

// An option without its value or one the tool does not know is a usage
// error that creates nothing: neither the database nor a file named after
// the option.
TEST(PainelDb, OptionMistakesAreUsageErrors) {
    dbtest::TempFolder folder;
    const std::string db = folder.file("novo.fdb");
    // Covers a missing value at the end, a value the tool does not accept (2), a misspelt option,
    // a bare "--", and an option the senha command does not have. The last case passes a statement
    // where a dialect number belongs.
    const std::vector<std::vector<std::string>> cases = {
        {"create", "--dialect"},
        {"create", db, "--dialect"},
        {"create", "--dialect", "2", db},
        {"create", "--dialetc", "3", db},
        {"create", "--", db},
        {"demo", "--dialect"},
        {"senha", "--next", "5"},
        {"sql", "--dialect", "select 1 from RDB$DATABASE"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += " " + a;
        // Runs inside the empty temp folder, so any file named after an option would appear there
        // and fail the is_empty check below.
        ToolRun run = tool(args, {}, folder.path());
        EXPECT_EQ(run.exitCode, 2) << shown << "\n" << run.output;
        EXPECT_NE(run.output.find("usage:"), std::string::npos) << shown << "\n" << run.output;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << shown << " left a file";
    }
}

TEST(PainelDb, DemoFillsAShop) {
    dbtest::TempFolder folder;
    std::string path = folder.file("loja.fdb");
    ToolRun run = tool({"demo", path});
    ASSERT_EQ(run.exitCode, 0) << run.output;

    auto connection = dbtest::makeConnection(path, dbtest::embeddedParams());
    Rows count = dbtest::readRows(*connection, "select count(*) from TBL_MEMBROS");
    // stoi turns the count's text into a number.
    EXPECT_GE(std::stoi(count[0][0]), 25);
    Rows photos =
        dbtest::readRows(*connection, "select MEM_FOTO from TBL_MEMBROS where FREQUENTA = 'True'");
    EXPECT_GE(photos.size(), 3u);
    for (const auto& row : photos) {
        const std::string& name = row[0];
        EXPECT_LE(name.size(), 40u) << "fits the MEM_FOTO field";
        // A relative photo name is resolved against the database's folder; an absolute one is used
        // as it stands.
        std::string file = name.front() == '/' ? name : folder.path() + "/" + name;
        std::ifstream in(file, std::ios::binary);
        unsigned char magic[3] = {};
        in.read(reinterpret_cast<char*>(magic), 3);
        // Every JPEG starts with the bytes FF D8 followed by another marker's FF.
        EXPECT_TRUE(in && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
            << file << " is no JPEG file";
    }
    Rows config = dbtest::readRows(*connection, "select COD_SENHA from TBL_CONFIGURACAO");
    ASSERT_EQ(config.size(), 1u);
    // COD_SENHA must hold a ticket number after the demo.
    EXPECT_NE(config[0][0], "<null>");
    EXPECT_FALSE(dbtest::readRows(*connection, "select * from TBL_BIBLIOTECA").empty());

    // A second fill would duplicate the shop: refused, nothing changed.
    ToolRun again = tool({"demo", path});
    // A refusal exits with 1, unlike usage errors, which exit with 2.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.output.find("already holds rows"), std::string::npos) << again.output;
    // Compares against the count taken after the first fill.
    EXPECT_EQ(dbtest::readRows(*connection, "select count(*) from TBL_MEMBROS"), count);
}

// On a server only the server knows whether the file exists: demo creates a
// missing one there, refuses to fill it twice, and a folder the server lacks
// gives the server's own error.
TEST(PainelDb, DemoCreatesTheDatabaseOnTheServer) {
    DBTEST_REQUIRE_SERVER(server);
    dbtest::TempFolder folder;
    std::string config = folder.file("painel.conf");
    // The server's credentials go only through this settings file. It is set to 0600 below, or the
    // tool would refuse it.
    std::ofstream(config) << "[database]\nuser_name = \"" << server.user << "\"\npassword = \""
                          << server.password << "\"\n";
    ::chmod(config.c_str(), 0600);
    // The process id keeps parallel runs from sharing one database file in the server's folder.
    std::string base = "demo-" + std::to_string(::getpid()) + ".fdb";
    std::string file = server.folder + "/" + base;
    std::string name = server.databaseName(base);
    // Clears anything left by an earlier run, so demo really finds the file missing.
    std::filesystem::remove(file);

    ToolRun run = tool({"demo", name}, config, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("created " + name), std::string::npos) << run.output;
    auto connection = dbtest::makeConnection(name, server.params());
    Rows count = dbtest::readRows(*connection, "select count(*) from TBL_MEMBROS");
    EXPECT_GE(std::stoi(count[0][0]), 25);

    ToolRun again = tool({"demo", name}, config, folder.path());
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.output.find("already holds rows"), std::string::npos) << again.output;
    // The second run must not report having created the database again.
    EXPECT_EQ(again.output.find("created"), std::string::npos) << again.output;
    // Drops the connection before the file under it is deleted.
    connection.reset();
    std::filesystem::remove(file);

    // Photos that cannot be written (a file stands where their folder would
    // go): refused before the database is created, so a later demo from a
    // better folder still finds it missing rather than created but empty.
    dbtest::TempFolder blocked;
    // A plain file named fotos stops the photo folder from being created.
    std::ofstream(blocked.file("fotos")) << "not a folder";
    ToolRun noPhotos = tool({"demo", name}, config, blocked.path());
    EXPECT_EQ(noPhotos.exitCode, 1);
    EXPECT_NE(
        noPhotos.output.find("Cannot write the demo's photos to " + blocked.path() + "/fotos"),
        std::string::npos)
        << noPhotos.output;
    EXPECT_FALSE(std::filesystem::exists(file)) << "the database was created all the same";

    // A subfolder the server does not have; the error text below comes from the server.
    std::string missing = server.databaseName("no-such-folder/demo.fdb");
    ToolRun lost = tool({"demo", missing}, config, folder.path());
    EXPECT_EQ(lost.exitCode, 1);
    EXPECT_NE(lost.output.find("I/O error during \"open\" operation"), std::string::npos)
        << lost.output;
}

TEST(PainelDb, SenhaSetsTheTicketNumber) {
    dbtest::TestDatabase database;
    auto read = [&] { return database.rows("select COD_SENHA from TBL_CONFIGURACAO"); };

    // No configuration row yet: one is made.
    ASSERT_EQ(tool({"senha", database.path(), "next"}).exitCode, 0);
    EXPECT_EQ(read(), (Rows{{"1"}}));
    ToolRun next = tool({"senha", database.path(), "next"});
    EXPECT_EQ(next.exitCode, 0);
    // senha next prints the number it stored and nothing else.
    EXPECT_EQ(next.output, "senha 2\n");
    EXPECT_EQ(read(), (Rows{{"2"}}));
    ASSERT_EQ(tool({"senha", database.path(), "42"}).exitCode, 0);
    EXPECT_EQ(read(), (Rows{{"42"}}));
    ASSERT_EQ(tool({"senha", database.path(), "-3"}).exitCode, 0);
    EXPECT_EQ(read(), (Rows{{"-3"}}));

    // Rejects letters, trailing garbage, an empty string, and 99999999999, which is above the
    // 32-bit integer maximum of 2147483647. Each exits with 2 and leaves the stored -3 untouched.
    for (const char* bad : {"abc", "4x", "", "99999999999"})
        EXPECT_EQ(tool({"senha", database.path(), bad}).exitCode, 2) << bad;
    EXPECT_EQ(read(), (Rows{{"-3"}}));
}

TEST(PainelDb, SqlRunsStatementsAndPrintsRows) {
    dbtest::TestDatabase database;
    ToolRun run = tool({"sql", database.path(),
                        "insert into TBL_BIBLIOTECA (BIB_CODIGO, BIB_LIVRO) values (1, 'Arroz')",
                        "select BIB_CODIGO, BIB_LIVRO, BIB_STATUS from TBL_BIBLIOTECA"});
    EXPECT_EQ(run.exitCode, 0);
    // The insert prints nothing. Each row prints as tab-separated values ending in a newline, and
    // the null BIB_STATUS gives the empty last field.
    EXPECT_EQ(run.output, "1\tArroz\t\n");
    ToolRun bad = tool({"sql", database.path(), "select * from TBL_NADA"});
    EXPECT_EQ(bad.exitCode, 1);
    // The error's class name appears in the output and the exit code is 1.
    EXPECT_NE(bad.output.find("EIBInterBaseError"), std::string::npos) << bad.output;
}

// Every value prints as its text: an empty string as nothing (not as the
// integer 0 it is not), integers of every width in decimal, null as nothing.
TEST(PainelDb, SqlPrintsEachValueAsItsText) {
    dbtest::TestDatabase database;
    ToolRun stored = tool({"sql", database.path(),
                           "insert into TBL_BIBLIOTECA (BIB_CODIGO, BIB_LIVRO, BIB_STATUS) "
                           "values (0, '', '0')",
                           "select BIB_LIVRO, BIB_CODIGO, BIB_STATUS from TBL_BIBLIOTECA"});
    EXPECT_EQ(stored.exitCode, 0) << stored.output;
    // The empty title prints as nothing between line start and tab, while the integer 0 and the
    // text '0' both print as 0.
    EXPECT_EQ(stored.output, "\t0\t0\n");

    // A char(3) keeps its padding, so '' prints as three spaces, and both nulls print as empty
    // lines.
    const std::pair<const char*, const char*> cases[] = {
        {"cast('' as varchar(10))", ""},
        {"cast('' as char(3))", "   "},
        {"cast(null as varchar(3))", ""},
        {"cast(null as integer)", ""},
        {"cast(-12 as smallint)", "-12"},
        {"cast(0 as integer)", "0"},
        {"cast(9000000000 as bigint)", "9000000000"},
    };
    for (const auto& [expression, printed] : cases) {
        ToolRun run = tool(
            {"sql", database.path(), std::string("select ") + expression + " from RDB$DATABASE"});
        EXPECT_EQ(run.exitCode, 0) << expression << "\n" << run.output;
        EXPECT_EQ(run.output, std::string(printed) + "\n") << expression;
    }
}

// The statements of one call are one transaction: whichever statement fails,
// and wherever (prepare, execute, fetch), those before it are undone.
TEST(PainelDb, SqlUndoesEverythingWhenAStatementFails) {
    dbtest::TestDatabase database;
    const std::string insert =
        "insert into TBL_BIBLIOTECA (BIB_CODIGO, BIB_LIVRO) values (7, 'Feijao')";
    const std::string member =
        "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_UF) "
        "values (1, 'a', 'b', 'SP')";
    // The first case fails at prepare on an unknown table. The second fails at execute when a
    // duplicate MEM_CODIGO violates MEMBROS_PK. The third fails on division by zero while the row
    // is produced.
    const std::vector<std::vector<std::string>> cases = {
        {insert, "select * from TBL_NADA"},
        {insert, member, member},
        {insert, member, "select 1 / 0 from RDB$DATABASE"},
    };
    for (const auto& statements : cases) {
        std::vector<std::string> args = {"sql", database.path()};
        args.insert(args.end(), statements.begin(), statements.end());
        ToolRun run = tool(args);
        EXPECT_EQ(run.exitCode, 1) << statements.back() << "\n" << run.output;
        EXPECT_NE(run.output.find("EIBInterBaseError"), std::string::npos) << run.output;
        // Both tables must be empty again after every case, including the insert that ran before
        // the failing statement.
        EXPECT_EQ(database.rows("select count(*) from TBL_BIBLIOTECA"), (Rows{{"0"}}))
            << statements.back();
        EXPECT_EQ(database.rows("select count(*) from TBL_MEMBROS"), (Rows{{"0"}}))
            << statements.back();
    }
}

TEST(PainelDb, RefusesASettingsFileOthersCanRead) {
    dbtest::TestDatabase database;
    std::string config = database.folder().file("painel.conf");
    // Mode 0644 leaves the file readable by group and others, which the tool refuses.
    std::ofstream(config) << "[database]\nuser_name = SYSDBA\npassword = segredo12\n";
    ::chmod(config.c_str(), 0644);
    ToolRun run = tool({"senha", database.path(), "5"}, config);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("ESettingsError"), std::string::npos) << run.output;
    // The refusal message must not echo the password.
    EXPECT_EQ(run.output.find("segredo12"), std::string::npos);

    ::chmod(config.c_str(), 0600);
    // The same file at 0600 is accepted.
    EXPECT_EQ(tool({"senha", database.path(), "5"}, config).exitCode, 0);
}

}  // namespace
