// The fields read from the tags of one file, as UTF-8. Tags are read from the highest
// precedence down and a field is only set while it is still empty, which gives the
// field-by-field fallback ID3v2, then APEv2, then ID3v1.
#pragma once

#include <array>
#include <string>

namespace vbmp3 {

enum class Field { Title, Artist, Album, Year, Comment, Track, Genre };
constexpr int kFieldCount = 7;

class TagFields {
public:
    void clear() {
        for (auto& t : text_)
            t.clear();
        set_ = 0;
    }
    bool has(Field f) const { return set_ & bit(f); }
    bool complete() const { return set_ == (1u << kFieldCount) - 1; }
    const std::string& get(Field f) const { return text_[static_cast<int>(f)]; }
    // Scratch string for the field; commit() when it holds a non-empty value.
    std::string& slot(Field f) { return text_[static_cast<int>(f)]; }
    void commit(Field f) {
        if (!text_[static_cast<int>(f)].empty())
            set_ |= bit(f);
    }

private:
    static unsigned bit(Field f) { return 1u << static_cast<int>(f); }
    std::array<std::string, kFieldCount> text_;
    unsigned set_ = 0;
};

} // namespace vbmp3
