#pragma once

#include <cstddef>
#include <string>

#include "KeyRuns.h"

// What page `index` of a typed place of `pages` pages holds, as the place
// description gives it: field values as text, the body as HTML.
struct TypedPageValues {
    std::string title;
    std::string amount;
    std::string when; // empty: the page has no date (the driver's NULL)
    std::string owner;
    std::string notes;
    std::string body;
};
TypedPageValues TypedPage(std::size_t index, std::size_t pages);

// Every n-th page has no date.
inline constexpr std::size_t kNoDateEvery = 7;

// A version-7 place of real pages of the form "Typed" (the builder's page
// with its sixty-odd items, five typed fields and an HTML body), reached
// through the index folder, kept in the benchmarks' cache directory
// ($XDG_CACHE_HOME/tvx-bench, else ~/.cache/tvx-bench): built on first use
// and reused by later runs as long as the builder writes the same pages.
//
// The builder writes the design and the first pages; the others are copies
// of one built page with their own values, keys and times, written in
// batches, checked first against pages the builder wrote itself. The server
// of the place is registered with its data directory.
class CachedPlace {
public:
    // The place of `pages` pages whose keys come in `runs`; a failure ends
    // the process with a message.
    static const CachedPlace& Get(std::size_t pages, KeyRuns runs);

    std::size_t Pages() const { return m_pages; }
    KeyRuns Runs() const { return m_runs; }
    const std::string& Server() const { return m_server; }
    // The place's directory name.
    const std::string& Name() const { return m_name; }
    // The place database as the driver names it.
    std::string DriverPath() const { return "tessaly\\" + m_name + "\\main.qdb"; }
    // The place database's file.
    const std::string& File() const { return m_file; }
    const std::string& DataDirectory() const { return m_dataDirectory; }
    // The form's system name, as pages name it in "h_Form".
    const std::string& FormSystemName() const { return m_formSystemName; }

    // A copy of the place's data directory in the scratch directory, with a
    // server of its own: for benchmarks that write.
    CachedPlace Copy() const;

    CachedPlace(std::size_t pages, KeyRuns runs);

private:
    CachedPlace() = default;

    std::size_t m_pages = 0;
    KeyRuns m_runs = KeyRuns::One;
    std::string m_name;
    std::string m_server;
    std::string m_dataDirectory;
    std::string m_file;
    std::string m_formSystemName;
};

// A directory of this process under the system's temporary directory, made
// on first use (with an empty options file for the driver, TVX_OPTIONS) and
// removed when the process ends.
const std::string& ScratchDirectory();

// Ends the process with "<program>: <text>".
[[noreturn]] void BenchDie(const std::string& text);
