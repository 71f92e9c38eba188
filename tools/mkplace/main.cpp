// mkplace: builds a data directory of places from description files, which
// are UTF-8 text (see client/fixtures/places/README.md).
//
// Exit codes: 0 built, 1 a description was refused (file:line on standard
// error), 2 bad command line, 3 the build failed. Nothing is left behind
// unless everything was built.

#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "CharacterSet.h"
#include "QzPlaceBuilder.h"
#include "QzPlaceGenerator.h"
#include "QzPlaceReader.h"
#include "QzToolMain.h"

namespace {

// The steps run from cheap to costly: the command line, the server names, the descriptions, the
// generated place and last the build. Every refusal that ends in 1 or 2 therefore returns before
// BuildDataDirectory is called.
int Run(int argc, char** argv) {
    CLI::App app{"Builds a data directory of places from place descriptions.", "mkplace"};
    std::string directory;
    std::vector<std::string> files;
    std::string server = "alpha-srv";
    std::string reported = "ALPHA-SRV";
    double port = 8080;
    std::size_t generate = 0;
    std::uint64_t seed = 1;
    std::string generatedName = "large";
    // The default comes from the generator's own options, so the help text shows the number that
    // Generate would use anyway.
    std::size_t folders = QzGeneratorOptions().folders;
    app.add_option("directory", directory, "Data directory to make (must not exist)")->required();
    app.add_option("descriptions", files, "Place description files");
    app.add_option("--server", server, "Server name the places are built under")
        ->capture_default_str();
    app.add_option("--reported", reported, "Name the server reports in Names.qdb")
        ->capture_default_str();
    app.add_option("--port", port, "HTTP_Port of the server document")->capture_default_str();
    app.add_option("--generate", generate, "Also generate a large place of this many pages");
    app.add_option("--seed", seed, "Seed of the generated place")->capture_default_str();
    app.add_option("--folders", folders, "Folders of the generated place")->capture_default_str();
    app.add_option("--name", generatedName, "Directory name of the generated place")
        ->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        int code = app.exit(error);
        // CLI11 reports a request for help as an exception too, and exit() prints the text and
        // answers 0 for it. Its other codes are folded into 2.
        return code == 0 ? 0 : 2;
    }
    // Zero pages means that no place is generated, so a directory alone, or with --generate 0,
    // leaves nothing to build.
    if (files.empty() && generate == 0) {
        std::fprintf(stderr, "mkplace: give description files or --generate\n");
        return 2;
    }

    // Names inside the places are native; the paths stay as they are on disk.
    std::string nativeServer;
    std::string nativeReported;
    if (ConvertUtf8ToCp1252(server, nativeServer) != TRUE ||
        ConvertUtf8ToCp1252(reported, nativeReported) != TRUE) {
        std::fprintf(stderr, "mkplace: --server and --reported take names that Windows-1252 "
                             "can hold\n");
        return 2;
    }
    std::vector<QzPlaceDescription> places;
    QzPlaceReader reader;
    for (const std::string& file : files) {
        // A fresh description for each file keeps one file's folders and pages out of the next.
        // The first refused file ends the run, and the files after it are not read.
        QzPlaceDescription place;
        if (reader.ReadFile(file, place) != 0) {
            std::fprintf(stderr, "mkplace: %s\n", reader.GetErrorMessage().c_str());
            return 1;
        }
        places.push_back(std::move(place));
    }
    // The seed, folder count and name take effect only here, so giving them without --generate
    // changes nothing. The generated place comes after the described ones in the list.
    if (generate != 0) {
        QzGeneratorOptions options;
        options.pages = generate;
        options.seed = seed;
        options.name = generatedName;
        options.folders = folders;
        places.push_back(QzPlaceGenerator::Generate(options));
    }
    QzPlaceBuilder builder;
    if (builder.BuildDataDirectory(nativeServer, directory, nativeReported, port, places) != 0) {
        std::fprintf(stderr, "mkplace: %s\n", builder.GetErrorMessage().c_str());
        return 3;
    }
    std::printf("mkplace: built %zu place(s) in %s\n", places.size(), directory.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return QzToolMain(Run, argc, argv, 3);
}
