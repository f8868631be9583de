/*
 * Builds code pages and converts between UTF-8 and a page's bytes. Only a page other than 65001
 * gets converters. Without them, text passes through unchanged in one direction and is checked or
 * repaired as UTF-8 in the other. Page 932 first maps text to its own forms.
 */
#include "codepage.h"

#include "codepageconverters.h"
#include "cp932text/ownforms.h"
#include "utf8.h"

CodePage::CodePage(int number) : number_(number) {
    if (number_ != 65001)
        converters_ = std::make_shared<Converters>(number_);
}

CodePage CodePage::cp932() {
    return CodePage(932);
}

CodePage CodePage::utf8() {
    return CodePage(65001);
}

std::string CodePage::fromText(std::string_view text) const {
    if (!converters_)
        return std::string(text);
    // Kana composed and JIS twins as the page's own: what the text means, not "?".
    if (number_ == 932)
        return converters_->fromUtf8(cp932text::ownForms(text));
    return converters_->fromUtf8(text);
}

std::string CodePage::toText(std::string_view bytes) const {
    if (!converters_)
        return utf8::isValid(bytes) ? std::string(bytes) : utf8::replaceInvalid(bytes);
    return converters_->toUtf8(bytes);
}
