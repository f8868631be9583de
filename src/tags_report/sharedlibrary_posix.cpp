#include "sharedlibrary.h"

#include "codepage.h"
#include "messagelanguage.h"
#include "runerror.h"

#include <dlfcn.h>

std::string SharedLibrary::mp3LibraryFileName() {
    return "libvbmp3.so";
}

SharedLibrary::~SharedLibrary() {
    if (handle_)
        dlclose(handle_);
}

void SharedLibrary::load() {
    if (handle_)
        return;
    // Mapped until the process ends on purpose, not by the accident of a unique symbol in it;
    // the dlclose in the destructor then only keeps opens and closes paired.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_)
        throw RunError(
            RunError::LibraryNotFound,
            localized("MP3 ライブラリ「" + CodePage::displayName(path_) + "」を読み込めません",
                      "cannot load the MP3 library '" + CodePage::displayName(path_) + "'") +
                ": " + dlerror());
}

void* SharedLibrary::routine(const char* name) {
    load();
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address)
        throw RunError(RunError::EntryPointNotFound,
                       localized("MP3 ライブラリ「" + CodePage::displayName(path_) +
                                     "」にルーチン " + name + " がありません",
                                 "the MP3 library '" + CodePage::displayName(path_) +
                                     "' has no routine " + name));
    return address;
}
