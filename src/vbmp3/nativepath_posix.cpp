#include "nativepath.h"

namespace vbmp3 {

void NativePath::assign(const char* path, CodePage page, TextCodec& codec) {
    // Bytes that are not CP932 are taken as they are.
    if (page != CodePage::Cp932 || !codec.pathFromCp932(path, text_))
        text_.assign(path);
}

} // namespace vbmp3
