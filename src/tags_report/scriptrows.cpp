/*
 * Writes one CatalogueEntry as a row of 18 columns in CSV, tab-separated or JSON Lines form, after
 * a header that names them (none in JSON Lines). Each column is opened by format's next lambda.
 * Texts go through appendText, which escapes invalid UTF-8 and then quotes for the format, and
 * numbers go through appendNumber. A value the record lacks is left empty, or written as null in
 * JSON Lines.
 */
#include "scriptrows.h"

#include "csvfield.h"
#include "utf8.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace {

// next indexes this array, so format must fill exactly these columns in this order.
constexpr std::array<std::string_view, 18> Columns{
    "path",     "folder",  "name",       "status",   "error", "title",
    "artist",   "album",   "year",       "track",    "genre", "comment",
    "duration", "bitrate", "samplerate", "channels", "size",  "modified"};

// Unreadable and any value outside the enum fall through to "unreadable".
const char* statusName(CatalogueEntry::Status status) {
    switch (status) {
    case CatalogueEntry::Status::Ok:
        return "ok";
    case CatalogueEntry::Status::NoTag:
        return "no-tag";
    case CatalogueEntry::Status::NotMpeg:
        return "not-mpeg";
    case CatalogueEntry::Status::Unreadable:
        break;
    }
    return "unreadable";
}

// Seconds to the millisecond, as the record counts them.
std::string secondsOf(int64_t milliseconds) {
    char text[32];
    // %03lld pads the thousandths: 61234 gives "61.234" and 5 gives "0.005".
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(milliseconds / 1000),
                  static_cast<long long>(milliseconds % 1000));
    return text;
}

// ISO 8601 in UTC, to the second.
std::string utcTimeOf(int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
#if defined(_WIN32)
    // A time that cannot be converted gives an empty text, which format writes as null in JSON
    // Lines.
    if (gmtime_s(&parts, &time) != 0)
        return {};
#else
    if (!gmtime_r(&time, &parts))
        return {};
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string numberOf(int64_t value) {
    return std::to_string(value);
}

// Escapes the bytes that would split a field or row. The backslash is doubled so a written "\t" is
// never one of the text's own.
void appendTsv(std::string& line, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\\':
            line += "\\\\";
            break;
        default:
            line += c;
        }
    }
}

void appendJsonString(std::string& line, std::string_view text) {
    static constexpr char Digits[] = "0123456789abcdef";
    line += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            line += '\\';
            line += c;
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (byte < 0x20) {
            line += "\\u00";
            line += Digits[byte >> 4];
            line += Digits[byte & 15];
        } else {
            line += c;
        }
    }
    line += '"';
}

} // namespace

const char* ScriptRows::lineEnd() const {
    // RFC 4180 ends records with CRLF; JSON Lines and tab-separated text with LF.
    return format_ == CatalogueFormat::Csv ? "\r\n" : "\n";
}

std::string ScriptRows::header() const {
    // JSON Lines has no header line: each object names its own keys.
    if (format_ == CatalogueFormat::Jsonl)
        return {};
    std::string line;
    for (const std::string_view column : Columns) {
        if (!line.empty())
            line += format_ == CatalogueFormat::Tsv ? '\t' : ',';
        line += column;
    }
    return line + lineEnd();
}

void ScriptRows::appendText(std::string& line, std::string_view text) const {
    // Most texts need no escape: they are written without a copy.
    std::string escaped;
    std::string_view valid = text;
    if (!utf8::isValid(text) || text.find("\\x") != std::string_view::npos) {
        escaped = utf8::escapeInvalid(text);
        valid = escaped;
    }
    if (format_ == CatalogueFormat::Csv)
        appendCsvField(line, valid);
    else if (format_ == CatalogueFormat::Tsv)
        appendTsv(line, valid);
    else
        appendJsonString(line, valid);
}

void ScriptRows::appendNumber(std::string& line, const std::string& number) const {
    // An empty number means the value is missing, not zero.
    if (format_ == CatalogueFormat::Jsonl && number.empty())
        line += "null";
    else
        line += number;
}

void ScriptRows::format(const CatalogueEntry& entry, std::string& line) const {
    static const FileRecord None;
    // An entry without a record reads every field from this default FileRecord.
    const FileRecord& r = entry.record ? *entry.record : None;
    // The stream's numbers are written only when opened is set, and size and modified only when
    // size is not negative.
    const bool stream = r.opened;
    const bool file = r.size >= 0;
    const std::array<const std::string*, 7> texts{&r.title, &r.artist, &r.album,  &r.year,
                                                  &r.track, &r.genre,  &r.comment};
    const char separator = format_ == CatalogueFormat::Tsv ? '\t' : ',';
    size_t column = 0;
    // Each value after its key in JSON Lines, after a separator otherwise.
    const auto next = [&] {
        if (format_ == CatalogueFormat::Jsonl) {
            line += column == 0 ? "{\"" : ",\"";
            line += Columns[column];
            line += "\":";
        } else if (column > 0) {
            line += separator;
        }
        ++column;
    };
    // The caller's buffer is reused: each row starts empty.
    line.clear();
    for (const std::string* text : {&entry.path, &entry.folder, &entry.name}) {
        next();
        appendText(line, *text);
    }
    next();
    appendText(line, statusName(entry.status));
    next();
    appendText(line, entry.error);
    for (const std::string* text : texts) {
        next();
        appendText(line, *text);
    }
    const std::array<std::string, 5> numbers{
        stream ? secondsOf(r.milliseconds) : "", stream ? numberOf(r.bitRate) : "",
        stream ? numberOf(r.sampleRate) : "", stream ? numberOf(r.channels) : "",
        file ? numberOf(r.size) : ""};
    for (const std::string& number : numbers) {
        next();
        appendNumber(line, number);
    }
    next();
    const std::string modified = file ? utcTimeOf(r.modified) : "";
    // modified is quoted as text in JSON Lines unless it is empty, in which case it is null like
    // the numbers.
    if (format_ == CatalogueFormat::Jsonl && modified.empty())
        line += "null";
    else
        appendText(line, modified);
    if (format_ == CatalogueFormat::Jsonl)
        line += '}';
    line += lineEnd();
}
