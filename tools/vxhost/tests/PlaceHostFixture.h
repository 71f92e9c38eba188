#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "HostRun.h"
#include "TempDir.h"

// One demo place built by mkplace in a fresh data directory, its server in
// the client's settings file, and the host run over it as a user would: as
// `user`, one of the place's users, with the demo password.
class PlaceHostFixture : public ::testing::Test {
protected:
    // `place` names client/fixtures/places/<place>.place, or the place that
    // `description` describes; `backEnd` 20 or 21.
    PlaceHostFixture(std::string place, std::string server, int backEnd, std::string user,
                     std::string description = "")
        : m_place(std::move(place))
        , m_server(std::move(server))
        , m_backEnd(backEnd)
        , m_user(std::move(user))
        , m_description(std::move(description)) {}

    void SetUp() override {
        // The sanitizers' own reports would mix with the output checked here.
        setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
        const std::string data = m_dir / "data";
        std::string file =
            std::string(TVX_SOURCE) + "/client/fixtures/places/" + m_place + ".place";
        if (!m_description.empty()) {
            file = m_dir / (m_place + ".place");
            m_dir.WriteFile(m_place + ".place", m_description);
        }
        ASSERT_EQ(RunCommand(std::string(TVX_BINARY) + "/tools/mkplace/mkplace " + Quote(data) +
                             " --server " + m_server + " " + Quote(file))
                      .exitCode,
                  0);
        m_dir.WriteFile("servers.ini", "[" + m_server + "]\ndirectory=" + data + "\n");
        setenv("QZ_SERVERS_FILE", (m_dir / "servers.ini").c_str(), 1);
        setenv("TVX_DEMO_PASSWORD", "demo", 1);
    }
    void TearDown() override {
        unsetenv("QZ_SERVERS_FILE");
        unsetenv("TVX_DEMO_PASSWORD");
    }

    // The host's command line over the place as `user`; arguments that bring
    // their own password option get no other.
    std::string HostCommandAs(const std::string& user, const std::string& arguments) const {
        const bool ownPassword = arguments.find("--password") != std::string::npos;
        return std::string(TVX_BINARY) + "/tools/vxhost/vxhost --backend " +
               std::to_string(m_backEnd) + " --server " + m_server + " --db 'tessaly\\" + m_place +
               "\\main.qdb' --user " + Quote(user) +
               (ownPassword ? " " : " --password-env TVX_DEMO_PASSWORD ") + arguments;
    }
    // The same as the fixture's user.
    std::string HostCommand(const std::string& arguments) const {
        return HostCommandAs(m_user, arguments);
    }
    HostRunResult Host(const std::string& arguments) { return RunCommand(HostCommand(arguments)); }
    HostRunResult HostAs(const std::string& user, const std::string& arguments) {
        return RunCommand(HostCommandAs(user, arguments));
    }

    // Runs SQL on the place's database file, as a damaged place would be made.
    HostRunResult Sql(const std::string& statements) const {
        return RunCommand("sqlite3 " + Quote(m_dir / ("data/tessaly/" + m_place + "/main.qdb")) +
                          " " + Quote(statements));
    }
    // Makes the place refuse, as a full disk would, the saves of `event`
    // ("INSERT ON objects") whose note items hold `marker` (any, when empty).
    bool RefuseSaves(const std::string& name, const std::string& event,
                     const std::string& marker = "") const {
        const std::string when =
            marker.empty() ? "" : " WHEN instr(NEW.items, CAST('" + marker + "' AS BLOB)) > 0";
        return Sql("CREATE TRIGGER " + name + " BEFORE " + event + when +
                   " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;")
                   .exitCode == 0;
    }

    TempDir m_dir;

private:
    std::string m_place;
    std::string m_server;
    int m_backEnd;
    std::string m_user;
    std::string m_description;
};
