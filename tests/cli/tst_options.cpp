// The console program's command line: every form an option may take, and what is refused.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "cli/options.h"

#include <doctest/doctest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;
using Encoding = Options::Encoding;

// Brackets each argument, so an empty argument or one with spaces stays visible in the captured
// text of a failure: {"-o", "", "tree"} shows as [-o][][tree].
std::string joined(const Args& args) {
    std::string text;
    for (const std::string& a : args)
        text += "[" + a + "]";
    return text;
}

} // namespace

TEST_CASE("every form of every option") {
    // Each case writes only the leading fields that differ from these defaults, since aggregate
    // initialization fills the rest in order. To set the encoding, a case must also spell out
    // machine and output, as "Default" and std::nullopt.
    const struct {
        Args args;
        std::string folder;
        std::string machine = "Default";
        // std::nullopt stands for no output option at all, while "-" is kept as a value of its own
        // and not treated as missing.
        std::optional<std::string> output = std::nullopt;
        Encoding encoding = Encoding::System;
        bool quiet = false;
    } cases[] = {
        {{"tree"}, "tree"},
        {{"-m", "Box", "tree"}, "tree", "Box"},
        {{"-mBox", "tree"}, "tree", "Box"},
        {{"--machine", "Box", "tree"}, "tree", "Box"},
        {{"--machine=Box", "tree"}, "tree", "Box"},
        // Only the first "=" ends the option's name.
        {{"--machine=a=b", "tree"}, "tree", "a=b"},
        // A value is taken as it stands, even one that looks like an option.
        {{"-m", "-q", "tree"}, "tree", "-q"},
        {{"--machine", "--", "tree"}, "tree", "--"},
        // The last one counts.
        {{"-m", "A", "--machine=B", "tree"}, "tree", "B"},
        {{"-o", "out.csv", "tree"}, "tree", "Default", "out.csv"},
        {{"-oout.csv", "tree"}, "tree", "Default", "out.csv"},
        {{"--output", "out.csv", "tree"}, "tree", "Default", "out.csv"},
        {{"--output=out.csv", "tree"}, "tree", "Default", "out.csv"},
        {{"-o", "-", "tree"}, "tree", "Default", "-"},
        {{"-o-", "tree"}, "tree", "Default", "-"},
        {{"--output=-", "tree"}, "tree", "Default", "-"},
        {{"--encoding", "system", "tree"}, "tree", "Default", std::nullopt, Encoding::System},
        {{"--encoding", "utf-8", "tree"}, "tree", "Default", std::nullopt, Encoding::Utf8},
        {{"--encoding=utf-8-bom", "tree"}, "tree", "Default", std::nullopt, Encoding::Utf8WithMark},
        {{"-q", "tree"}, "tree", "Default", std::nullopt, Encoding::System, true},
        {{"--quiet", "tree"}, "tree", "Default", std::nullopt, Encoding::System, true},
        // Options after the folder, and all of them at once.
        {{"tree", "-q", "-mBox", "--output", "x.csv", "--encoding=utf-8"},
         "tree",
         "Box",
         "x.csv",
         Encoding::Utf8,
         true},
        // "--" ends the options: what follows is the folder, whatever it looks like.
        {{"--", "-q"}, "-q"},
        {{"-q", "--", "--"}, "--", "Default", std::nullopt, Encoding::System, true},
        {{"--", "--help"}, "--help"},
        // A lone "-" is a name.
        {{"-"}, "-"},
    };
    // Every case checks all five fields and that help and version stay off, so an option whose
    // value leaks into another field, or sets a switch, is caught even when the field under test
    // is right.
    for (const auto& c : cases) {
        CAPTURE(joined(c.args));
        // The arguments carry no program name: the one word that is no option and no option's
        // value becomes the folder.
        const Options o = parseOptions(c.args);
        CHECK(o.folder == c.folder);
        CHECK(o.machine == c.machine);
        CHECK(o.output == c.output);
        CHECK(o.encoding == c.encoding);
        CHECK(o.quiet == c.quiet);
        CHECK(!o.help);
        CHECK(!o.version);
    }
}

TEST_CASE("the catalogue's format") {
    // Without --format the format is Classic; the accepted values are matched exactly, in lower
    // case.
    const struct {
        Args args;
        CatalogueFormat format;
    } cases[] = {
        {{"tree"}, CatalogueFormat::Classic},
        {{"--format", "classic", "tree"}, CatalogueFormat::Classic},
        {{"--format", "csv", "tree"}, CatalogueFormat::Csv},
        {{"--format=tsv", "tree"}, CatalogueFormat::Tsv},
        {{"tree", "--format", "jsonl", "--encoding", "utf-8"}, CatalogueFormat::Jsonl},
        {{"--format=csv", "--encoding=utf-8-bom", "tree"}, CatalogueFormat::Csv},
    };
    for (const auto& c : cases) {
        CAPTURE(joined(c.args));
        CHECK(parseOptions(c.args).format == c.format);
    }
    // An upper-case name, an unknown format, and --format with nothing after it each throw
    // UsageError rather than falling back to a default.
    for (const Args& args : {Args{"--format", "CSV", "tree"}, Args{"--format=json", "tree"},
                             Args{"tree", "--format"}}) {
        CAPTURE(joined(args));
        CHECK_THROWS_AS(parseOptions(args), UsageError);
    }
    // JSON text has no byte order mark.
    CHECK_THROWS_AS(parseOptions({"--format=jsonl", "--encoding=utf-8-bom", "tree"}), UsageError);
}

TEST_CASE("help and version need no folder") {
    // Help is set even when a folder is also given, and -h alone does not throw for the missing
    // folder.
    for (const Args& args : {Args{"-h"}, Args{"--help"}, Args{"tree", "--help"}}) {
        CAPTURE(joined(args));
        CHECK(parseOptions(args).help);
    }
    // --version sets only version: the second check shows it does not also turn on help.
    CHECK(parseOptions({"--version"}).version);
    CHECK(!parseOptions({"--version"}).help);
}

TEST_CASE("what is refused, and why") {
    // Only the start of each message is compared, so parseOptions may add text after it; the
    // expected texts are the messages in the default language.
    const struct {
        Args args;
        std::string message;
    } cases[] = {
        {{"--bogus", "tree"}, "オプション --bogus は使えません"},
        {{"-x", "tree"}, "オプション -x は使えません"},
        {{"--bogus=1", "tree"}, "オプション --bogus=1 は使えません"},
        // A switch takes no value, and short switches are not bundled.
        {{"--quiet=yes", "tree"}, "オプション --quiet=yes は使えません"},
        {{"-qh", "tree"}, "オプション -qh は使えません"},
        {{"--help=1"}, "オプション --help=1 は使えません"},
        // No abbreviations: "--mach" could grow into another option's name.
        {{"--mach", "Box", "tree"}, "オプション --mach は使えません"},
        {{"tree", "-m"}, "オプション -m には値が必要です"},
        {{"tree", "--machine"}, "オプション --machine には値が必要です"},
        {{"tree", "-o"}, "オプション -o には値が必要です"},
        {{"tree", "--output"}, "オプション --output には値が必要です"},
        {{"tree", "--encoding"}, "オプション --encoding には値が必要です"},
        {{"--machine=", "tree"}, "オプション --machine には値が必要です"},
        {{"--output=", "tree"}, "オプション --output には値が必要です"},
        {{"--encoding=", "tree"}, "オプション --encoding には値が必要です"},
        {{"-o", "", "tree"}, "書き込み先のファイル名が空です"},
        {{}, "検索するフォルダーを指定してください"},
        {{"-q", "-m", "Box"}, "検索するフォルダーを指定してください"},
        {{"--"}, "検索するフォルダーを指定してください"},
        {{"one", "two"}, "フォルダーは一つだけ指定してください"},
        {{"one", "--", "two"}, "フォルダーは一つだけ指定してください"},
        {{"--encoding", "latin1", "tree"}, "文字コード「latin1」は使えません"},
        {{"--encoding=UTF-8", "tree"}, "文字コード「UTF-8」は使えません"},
        {{"--encoding=utf8", "tree"}, "文字コード「utf8」は使えません"},
    };
    // A case that parses without throwing leaves message empty, and an empty string never starts
    // with any of these non-empty expectations, so that case fails its check. Any exception other
    // than UsageError leaves the loop and fails the whole test case instead.
    for (const auto& c : cases) {
        CAPTURE(joined(c.args));
        std::string message;
        try {
            parseOptions(c.args);
        } catch (const UsageError& e) {
            message = e.what();
        }
        CHECK(message.starts_with(c.message));
    }
}
