// The read-ahead through the system's own requests: folders listed and files read by readers on
// threads of their own, named as the lists name them, and the bytes held those our library
// takes as the file's own.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "lists/folderlisting.h"
#include "lists/namepattern.h"
#include "mp3builder.h"
#include "search/readahead.h"
#include "search/walkorder.h"
#include "tags_report/codepage.h"
#include "tags_report/pathseparator.h"
#include "tags_report/vbmp3library.h"
#include "tempfolder.h"

#include <doctest/doctest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string Separator(1, PathSeparator);

// A tag whose title lies in the first read and a cover past it: our library then needs more
// of the file than is held, and opens it.
std::string coveredMp3(const std::string& title) {
    return mp3::id3v2(3, {mp3::text("TIT2", mp3::Enc::Latin1, title), mp3::picture(100000)}) +
           mp3::frames(3);
}

// Walks `folder` as the folder walk does, subfolders from the last, then the files, and takes
// what the read-ahead holds of each file.
struct Walk {
    FolderCache& cache;
    ReadAhead& ahead;
    std::vector<std::string> files;
    std::vector<std::unique_ptr<PrefetchedFile>> held;

    void operator()(const std::string& folder) {
        const auto entries = cache.entries(folder);
        for (auto left = std::ptrdiff_t(entries->subfolders.size()); left > 0; --left)
            (*this)(folder + Separator + entries->subfolders[size_t(subfolderIndex(left))]);
        for (const std::string& name : *entries->filesMatching(NamePattern("*.mp3"))) {
            files.push_back(folder + Separator + name);
            held.push_back(ahead.takeFile(files.back()));
        }
    }
};

std::string titleOf(const OpenInfo& info) {
    return std::string(info.title, strnlen(info.title, sizeof info.title));
}

} // namespace

TEST_CASE("a walk's files read ahead") {
    TempFolder tmp;
    const std::string root = nameOf(tmp.path());
    // A Japanese name, and on Windows a path past the system's limit of 260 characters.
    const std::string deep = root + Separator + std::string(120, 'a') + Separator + "曲" +
                             Separator + std::string(120, 'b');
    for (size_t cut = deep.find(PathSeparator, root.size() + 1);;
         cut = deep.find(PathSeparator, cut + 1)) {
        REQUIRE(std::filesystem::create_directory(longPathOf(deep.substr(0, cut))));
        if (cut == std::string::npos)
            break;
    }
    const std::vector<std::string> paths{deep + Separator + "歌.mp3", root + Separator + "b.mp3"};
    for (const std::string& path : paths)
        mp3::writeFile(longPathOf(path), coveredMp3("Title"));

    FolderCache cache;
    ReadAhead::Settings settings;
    settings.limits.fixedReaders = 2;
    ReadAhead ahead(root, cache.entries(root), NamePattern("*.mp3"), settings);
    cache.setSource(&ahead);
    cache.setSearching(true);
    Walk walk{cache, ahead, {}, {}};
    walk(root);
    CHECK(walk.files == paths);

    Vbmp3Library library;
    const CodePage page = CodePage::system();
    REQUIRE(library.setCodePage(page.number()) == 1);
    for (size_t i = 0; i < paths.size(); ++i) {
        CAPTURE(paths[i]);
        REQUIRE(walk.held[i]);
        PrefetchedFile& file = *walk.held[i];
        CHECK(file.size == coveredMp3("Title").size());
        // The held bytes are taken for the file's own where the identity the read-ahead saw is
        // the one our library sees: a title changed in them only shows then.
        const size_t at =
            std::string_view(reinterpret_cast<const char*>(file.head.data()), file.head.size())
                .find("Title");
        REQUIRE(at != std::string_view::npos);
        std::memcpy(file.head.data() + at, "Other", 5);
        const Vbmp3Bytes bytes = vbmp3Bytes(file);
        OpenInfo info{};
        REQUIRE(library.openFile(paths[i], page.fromName(paths[i]), &bytes, &info) != 0);
        library.close();
        CHECK(titleOf(info) == "Other");
    }

    ahead.stop();
    ahead.waitUntilGone();
    CHECK(ahead.openDescriptors() == 0);
}
