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
    // `place` names client/fixtures/places/<place>.place; `backEnd` 20 or 21.
    PlaceHostFixture(std::string place, std::string server, int backEnd, std::string user)
        : m_place(std::move(place))
        , m_server(std::move(server))
        , m_backEnd(backEnd)
        , m_user(std::move(user)) {}

    void SetUp() override {
        // The sanitizers' own reports would mix with the output checked here.
        setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
        const std::string data = m_dir / "data";
        ASSERT_EQ(RunCommand(std::string(TVX_BINARY) + "/tools/mkplace/mkplace " + Quote(data) +
                             " --server " + m_server + " " + TVX_SOURCE +
                             "/client/fixtures/places/" + m_place + ".place")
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

    // The host as the fixture's user; arguments that bring their own
    // password option get no other.
    HostRunResult Host(const std::string& arguments) { return HostAs(m_user, arguments); }
    HostRunResult HostAs(const std::string& user, const std::string& arguments) {
        const bool ownPassword = arguments.find("--password") != std::string::npos;
        return RunCommand(std::string(TVX_BINARY) + "/tools/vxhost/vxhost --backend " +
                          std::to_string(m_backEnd) + " --server " + m_server + " --db 'tessaly\\" +
                          m_place + "\\main.qdb' --user " + Quote(user) +
                          (ownPassword ? " " : " --password-env TVX_DEMO_PASSWORD ") + arguments);
    }

    TempDir m_dir;

private:
    std::string m_place;
    std::string m_server;
    int m_backEnd;
    std::string m_user;
};
