// painel-db: makes and changes the panel's database the way the shop's own
// programs would, for the demo and for tests.
//
//   painel-db create [--dialect 1|3] DB   a database with the panel's tables
//   painel-db demo DB                     fill it with a demo shop (creates DB if missing)
//   painel-db senha DB next|N             set the ticket number being served
//   painel-db sql DB STATEMENT...         run statements in one transaction, print rows
//
// The user name, password and client library come from the panel's settings.

#include "tools/painel_db/demo_data.hpp"
#include "tools/painel_db/schema.hpp"

#include "db/connection.hpp"
#include "db/embedded_engine.hpp"
#include "db/errors.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "painel_version.hpp"
#include "settings/settings.hpp"

#include <ibase.h>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <exception>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

int usage() {
    std::cerr << "usage: painel-db create [--dialect 1|3] DB\n"
                 "       painel-db demo DB\n"
                 "       painel-db senha DB next|N\n"
                 "       painel-db sql DB STATEMENT...\n";
    return 2;
}

// A database is never named like an option: "--dialect" without its value
// or a misspelt option must not become a file of that name.
bool isOption(const std::string& arg) { return arg.starts_with("--"); }

struct Session {
    settings::Settings settings = settings::loadSettings();
    db::EmbeddedEngine engine;
    db::Connection connection;
    explicit Session(const std::string& database)
        : engine(db::prepareEmbeddedEngine(database)), connection(settings.clientLibrary) {
        connection.setDatabaseName(database);
        connection.setParams(settings.connectionParams());
    }
};

int create(const std::vector<std::string>& args) {
    int dialect = 3;
    std::string database;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--dialect") {
            if (i + 1 == args.size()) return usage();
            const std::string& d = args[++i];
            if (d != "1" && d != "3") return usage();
            dialect = d[0] - '0';
        } else if (isOption(args[i])) {
            return usage();
        } else if (database.empty()) {
            database = args[i];
        } else {
            return usage();
        }
    }
    if (database.empty()) return usage();
    Session session(database);
    paineldb::createDatabase(session.connection, dialect);
    paineldb::executeEach(session.connection, paineldb::panelSchema());
    session.connection.close();
    std::cout << "created " << database << " (dialect " << dialect << ")\n";
    return 0;
}

void createWithSchema(db::Connection& connection) {
    paineldb::createDatabase(connection, 3);
    paineldb::executeEach(connection, paineldb::panelSchema());
}

// Opens the database, or creates it with the panel's tables when it does
// not exist. On a server only the server can tell whether its file exists;
// when the open fails on a file and the create fails as well, the open's
// error is the one that explains it (login, network, a file it may not read).
void openOrCreateOnServer(db::Connection& connection, const std::string& database) {
    try {
        connection.open();
        return;
    } catch (const db::EIBInterBaseError& error) {
        if (error.iscCode() != isc_io_error) throw;
        std::exception_ptr openError = std::current_exception();
        try {
            createWithSchema(connection);
        } catch (const db::EIBError&) {
            std::rethrow_exception(openError);
        }
    }
    std::cout << "created " << database << "\n";
}

// Makes folder if need be and checks that this account may create files in
// it, with a message that says where the photos were to go.
void requireWritableFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error && ::access(folder.c_str(), W_OK | X_OK) != 0)
        error = std::error_code(errno, std::generic_category());
    if (error)
        throw db::EIBClientError(base::format(
            "Cannot write the demo's photos to %s: %s; run painel-db demo from a folder this "
            "account can write",
            folder.c_str(), error.message().c_str()));
}

int demo(const std::string& database) {
    Session session(database);
    bool remote = db::isRemoteDatabase(database);
    // Photos go next to the database file, or for a server's database into
    // the current folder. That folder is made and tried first: a database
    // created and then left without rows, because the photos could not be
    // written, would refuse the next demo as already filled.
    fs::path base = remote ? fs::current_path() : fs::absolute(database).parent_path();
    fs::path folder = base / "fotos";
    if (remote) requireWritableFolder(folder);
    if (remote) {
        openOrCreateOnServer(session.connection, database);
    } else if (!fs::exists(database)) {
        createWithSchema(session.connection);
        std::cout << "created " << database << "\n";
    }
    // MEM_FOTO holds 40 characters, so a long folder name is stored
    // relative: the panel then has to run in the database's folder.
    fs::create_directories(folder);
    std::string prefix = folder.string() + "/";
    if (prefix.size() + std::string("promo00.jpg").size() > 40) {
        prefix = "fotos/";
        std::cout << "note: photo names are stored relative (" << prefix
                  << "...): start the panel in " << base.string() << "\n";
    }
    std::cout << paineldb::fillDemo(session.connection, folder.string(), prefix) << "\n";
    session.connection.close();
    return 0;
}

int senha(const std::string& database, const std::string& what) {
    std::int32_t number = 0;
    bool next = what == "next";
    if (!next) {
        auto [end, ec] = std::from_chars(what.data(), what.data() + what.size(), number);
        if (what.empty() || ec != std::errc() || end != what.data() + what.size()) return usage();
    }
    Session session(database);
    db::Connection& connection = session.connection;
    connection.open();
    db::Transaction transaction(&connection);
    transaction.start();

    db::Statement count(connection, transaction);
    count.prepare("select count(*) from TBL_CONFIGURACAO");
    count.execute();
    bool empty = count.fetch() && count.value(0).integer == 0;
    count.release();

    db::Statement change(connection, transaction);
    if (next)
        change.prepare(empty
                           ? "insert into TBL_CONFIGURACAO (COD_SENHA) values (1)"
                           : "update TBL_CONFIGURACAO set COD_SENHA = coalesce(COD_SENHA, 0) + 1");
    else {
        change.prepare(empty ? "insert into TBL_CONFIGURACAO (COD_SENHA) values (?)"
                             : "update TBL_CONFIGURACAO set COD_SENHA = ?");
        change.setInteger(0, number);
    }
    change.execute();

    db::Statement read(connection, transaction);
    read.prepare("select first 1 COD_SENHA from TBL_CONFIGURACAO");
    read.execute();
    std::string shown =
        read.fetch() && !read.value(0).null ? std::to_string(read.value(0).integer) : std::string();
    transaction.commit();
    connection.close();
    std::cout << "senha " << shown << "\n";
    return 0;
}

int sql(const std::string& database, const std::vector<std::string>& statements) {
    if (statements.empty()) return usage();
    Session session(database);
    db::Connection& connection = session.connection;
    connection.open();
    db::Transaction transaction(&connection);
    transaction.start();
    try {
        for (const std::string& text : statements) {
            db::Statement statement(connection, transaction);
            statement.prepare(text);
            statement.execute();
            // Rows come out tab-separated, one per line; no value prints empty.
            std::vector<db::Column> columns = statement.columns();
            while (statement.fetch()) {
                for (int i = 0; i < statement.columnCount(); ++i) {
                    if (i) std::cout << '\t';
                    std::cout << db::valueText(statement.value(i),
                                               columns[static_cast<std::size_t>(i)].kind);
                }
                std::cout << '\n';
            }
        }
        transaction.commit();
    } catch (...) {
        // The job is one transaction: a failed statement undoes those before
        // it. Left open, the transaction would end by its default action,
        // commit.
        transaction.rollback();
        throw;
    }
    connection.close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (painel::printVersionIfAsked(argc, argv)) return 0;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2) return usage();
    const std::string command = args[0];
    if (command != "create" && isOption(args[1])) return usage();
    try {
        if (command == "create") return create({args.begin() + 1, args.end()});
        if (command == "demo" && args.size() == 2) return demo(args[1]);
        if (command == "senha" && args.size() == 3) return senha(args[1], args[2]);
        if (command == "sql") return sql(args[1], {args.begin() + 2, args.end()});
        return usage();
    } catch (const base::Exception& e) {
        std::cerr << "painel-db: " << e.kind() << ": " << e.message() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "painel-db: " << e.what() << "\n";
        return 1;
    }
}
