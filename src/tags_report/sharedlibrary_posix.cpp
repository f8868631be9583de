#include "sharedlibrary.h"

#include "main_window/runerror.h"

#include <QFile>

#include <dlfcn.h>

QString SharedLibrary::mp3LibraryFileName() {
    return QStringLiteral("libvbmp3.so");
}

SharedLibrary::~SharedLibrary() {
    if (handle_)
        dlclose(handle_);
}

void SharedLibrary::load() {
    if (handle_)
        return;
    handle_ = dlopen(QFile::encodeName(path_).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw RunError(RunError::LibraryNotFound,
                       QStringLiteral("MP3 ライブラリ「%1」を読み込めません: %2")
                           .arg(path_, QString::fromLocal8Bit(dlerror())));
}

void* SharedLibrary::routine(const char* name) {
    load();
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address)
        throw RunError(RunError::EntryPointNotFound,
                       QStringLiteral("MP3 ライブラリ「%1」にルーチン %2 がありません")
                           .arg(path_, QString::fromLatin1(name)));
    return address;
}
