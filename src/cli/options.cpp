/*
 * Turns the command line, without the program's name, into Options, and gives the help text in the
 * message language. parseOptions reads the arguments in order through ArgumentReader; each one
 * becomes a folder, an option, or the value of the option before it. A value may be written into
 * its option's argument or come as the next argument. Every wrong argument throws UsageError with
 * a localized message. After the loop the combination is checked: exactly one folder unless help
 * or version was asked, no empty output name, and no jsonl with a byte order mark.
 */
#include "options.h"

#include "tags_report/messagelanguage.h"

#include <string_view>

namespace {

// A value both as "--name value" and "--name=value", or as "-x value" and "-xvalue".
class ArgumentReader {
public:
    // Holds a reference: the vector must outlive the reader, as parseOptions' parameter does.
    explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    bool done() const { return next_ >= arguments_.size(); }
    // Precondition: done() is false; every caller checks it first.
    const std::string& take() { return arguments_[next_++]; }
    // An attached value wins; otherwise the next argument is taken whatever it looks like, so "-o
    // -q" writes to a file named "-q" and "-o -" names standard output.
    std::string valueOf(const std::string& option, std::string_view attached) {
        if (!attached.empty())
            return std::string(attached);
        if (done())
            throw UsageError(localized("オプション " + option + " には値が必要です",
                                       "option " + option + " needs a value"));
        return take();
    }

private:
    const std::vector<std::string>& arguments_;
    // Index of the next argument to hand out; only take() advances it.
    size_t next_ = 0;
};

// Only these three exact, lower-case names are accepted: "UTF-8" is refused.
Options::Encoding encodingNamed(const std::string& name) {
    if (name == "system")
        return Options::Encoding::System;
    if (name == "utf-8")
        return Options::Encoding::Utf8;
    if (name == "utf-8-bom")
        return Options::Encoding::Utf8WithMark;
    throw UsageError(
        localized("文字コード「" + name + "」は使えません (system、utf-8、utf-8-bom のどれか)",
                  "unknown encoding '" + name + "' (system, utf-8 or utf-8-bom)"));
}

// Exact lower-case names as well; any other is a usage error that lists the four.
CatalogueFormat formatNamed(const std::string& name) {
    if (name == "classic")
        return CatalogueFormat::Classic;
    if (name == "csv")
        return CatalogueFormat::Csv;
    if (name == "tsv")
        return CatalogueFormat::Tsv;
    if (name == "jsonl")
        return CatalogueFormat::Jsonl;
    throw UsageError(
        localized("形式「" + name + "」は使えません (classic、csv、tsv、jsonl のどれか)",
                  "unknown format '" + name + "' (classic, csv, tsv or jsonl)"));
}

} // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> folders;
    ArgumentReader reader(arguments);
    // Set by "--": every later argument is a folder, even one that starts with '-'.
    bool optionsEnd = false;
    while (!reader.done()) {
        const std::string& argument = reader.take();
        // A lone "-" is a folder argument, not an option.
        if (optionsEnd || argument == "-" || !argument.starts_with('-')) {
            folders.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        // The option's name and the value written into the same argument, if any.
        std::string name = argument;
        std::string_view attached;
        // Long options split at the first '=': "--output=a=b" gives the name "--output" and the
        // value "a=b"; "--output=" is refused at once instead of giving an empty value.
        if (argument.starts_with("--")) {
            if (const size_t equals = argument.find('='); equals != std::string::npos) {
                name = argument.substr(0, equals);
                attached = std::string_view(argument).substr(equals + 1);
                if (attached.empty())
                    throw UsageError(localized("オプション " + name + " には値が必要です",
                                               "option " + name + " needs a value"));
            }
        } else if (argument.size() > 2) {
            // Short options: the first two characters are the name and the rest its value, so
            // "-ofile.csv" gives "-o" with "file.csv".
            name = argument.substr(0, 2);
            attached = std::string_view(argument).substr(2);
        }
        // A switch takes no value: "-qx" and "--quiet=1" are no options of ours.
        const auto on = [&] {
            // Holds the switch's rule: "-q" passes, while "-qx" has "x" attached and is refused,
            // quoting the whole argument.
            if (!attached.empty())
                throw UsageError(localized("オプション " + argument + " は使えません",
                                           "unknown option " + argument));
            return true;
        };
        // A repeated option is read again and its last value wins; an unknown name falls to the
        // last branch, whose message quotes the argument as written.
        if (name == "-m" || name == "--machine")
            options.machine = reader.valueOf(name, attached);
        else if (name == "-o" || name == "--output")
            options.output = reader.valueOf(name, attached);
        else if (name == "--encoding")
            options.encoding = encodingNamed(reader.valueOf(name, attached));
        else if (name == "--format")
            options.format = formatNamed(reader.valueOf(name, attached));
        else if (name == "-q" || name == "--quiet")
            options.quiet = on();
        else if (name == "-h" || name == "--help")
            options.help = on();
        else if (name == "--version")
            options.version = on();
        else
            throw UsageError(localized("オプション " + argument + " は使えません",
                                       "unknown option " + argument));
    }
    // Help and version skip every later check, so "--help" with no folder, or with two, still
    // succeeds.
    if (options.help || options.version)
        return options;
    // The folders are every argument that was no option and no option's value: none or more than
    // one is refused.
    if (folders.empty())
        throw UsageError(localized("検索するフォルダーを指定してください", "no folder to search"));
    if (folders.size() > 1)
        throw UsageError(localized("フォルダーは一つだけ指定してください", "name only one folder"));
    options.folder = folders.front();
    // "--output=" was refused during the loop; this catches an empty next argument, as in "-o" "".
    if (options.output && options.output->empty())
        throw UsageError(
            localized("書き込み先のファイル名が空です", "the output file name is empty"));
    // A JSON text starts with no byte order mark.
    if (options.format == CatalogueFormat::Jsonl &&
        options.encoding == Options::Encoding::Utf8WithMark)
        throw UsageError(localized("jsonl 形式には utf-8-bom を使えません",
                                   "utf-8-bom cannot be used with the jsonl format"));
    return options;
}

// English text where the message language is English, the Japanese text for any other; both
// describe the options parseOptions accepts and the exit statuses.
std::string usageText() {
    if (messageLanguage() == Language::English)
        return "Usage: tunerake-cli [options] FOLDER\n"
               "Reads the tags of every MP3 file in FOLDER and below it into a catalogue (CSV).\n"
               "\n"
               "  -m, --machine NAME       machine name (default: Default)\n"
               "  -o, --output FILE        where to write (default: <machine>-<drive>.csv in the\n"
               "                           current folder; - is standard output)\n"
               "      --encoding ENCODING\n"
               "                           system (default, as the window), utf-8, utf-8-bom\n"
               "      --format FORMAT      classic (default, the window's catalogue),\n"
               "                           csv, tsv, jsonl (for scripts: a row for every file,\n"
               "                           every column, always UTF-8)\n"
               "  -q, --quiet              no progress line and no closing line\n"
               "  -h, --help               show this help and exit\n"
               "      --version            show the version and exit\n"
               "\n"
               "Exit status: 0 catalogue complete, 1 the search ended with an error,\n"
               "2 usage error, 3 complete but for what the warnings name (csv, tsv, jsonl),\n"
               "130 interrupted (Ctrl+C and the like)\n";
    return "使い方: tunerake-cli [オプション] フォルダー\n"
           "フォルダーとその下のすべての MP3 ファイルのタグを読み、カタログ (CSV) を書きます。\n"
           "\n"
           "  -m, --machine 名前       マシン名 (既定: Default)\n"
           "  -o, --output ファイル    書き込み先 (既定: 現在のフォルダーの\n"
           "                           <マシン名>-<ドライブ>.csv。- は標準出力)\n"
           "      --encoding 文字コード\n"
           "                           system (既定、ウィンドウと同じ)、utf-8、utf-8-bom\n"
           "      --format 形式        classic (既定、ウィンドウと同じカタログ)、\n"
           "                           csv、tsv、jsonl (スクリプト向け: すべてのファイルに\n"
           "                           一行、すべての列、常に UTF-8)\n"
           "  -q, --quiet              進み具合と結果の行を出さない\n"
           "  -h, --help               この説明を出して終わる\n"
           "      --version            バージョンを出して終わる\n"
           "\n"
           "終了ステータス: 0 カタログ完成、1 検索がエラーで終わった、2 使い方の誤り、\n"
           "3 警告の名前のものを除いて完成 (csv、tsv、jsonl)、130 中断された (Ctrl+C など)\n";
}
