/*
 * Numbers and words the errors raised from system calls: fromErrno maps an errno value to a
 * RunError number and puts reasonText's words after the subject. reasonText has its own wording in
 * both languages for common values and falls back to std::strerror for the rest. messageOf gets a
 * message from any caught exception.
 */
#include "runerror.h"

#include "messagelanguage.h"

#include <cerrno>
#include <cstring>

RunError::RunError(int number, std::string message)
    : number_(number), message_(std::move(message)) {}

// ENOSPC and EDQUOT share "disk full", and EACCES and EPERM share "permission denied", so a
// message does not tell them apart.
std::string RunError::reasonText(int err, Language language) {
    switch (err) {
    case ENOENT:
        return localized(language, "見つかりません", "not found");
    case ENOTDIR:
        return localized(language, "フォルダーではありません", "not a folder");
    case EISDIR:
        return localized(language, "フォルダーです", "is a folder");
    case EACCES:
    case EPERM:
        return localized(language, "アクセスが許可されていません", "permission denied");
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return localized(language, "ディスクがいっぱいです", "disk full");
    case EFBIG:
        return localized(language, "ファイルが大きすぎます", "file too large");
    case EIO:
        return localized(language, "入出力エラーが発生しました", "input/output error");
    case EROFS:
        return localized(language, "読み取り専用のファイルシステムです", "read-only file system");
    case ENAMETOOLONG:
        return localized(language, "名前が長すぎます", "name too long");
    case EINVAL:
        return localized(language, "名前が正しくありません", "invalid name");
#ifdef ENOMEDIUM
    case ENOMEDIUM:
        return localized(language, "ドライブの準備ができていません", "drive not ready");
#endif
    case ELOOP:
        return localized(language, "シンボリックリンクが多すぎます", "too many symbolic links");
    case EPIPE:
        return localized(language, "読み取る側が閉じられました", "the reader went away");
    case ENOMEM:
        return localized(language, "メモリが足りません", "out of memory");
    default:
        // Values not listed get the C library's text, which localized does not translate.
        return std::strerror(err);
    }
}

RunError RunError::fromErrno(int err, const std::string& subject) {
    // Any value not matched below, ELOOP and EPIPE among them, keeps PathFileAccess (75). With
    // English messages, ENOSPC on "x" gives DiskFull (61) and "x: disk full".
    int number = PathFileAccess;
    switch (err) {
    case ENOENT:
        number = FileNotFound;
        break;
    case ENOTDIR:
    case ENAMETOOLONG:
        number = PathNotFound;
        break;
    case EACCES:
    case EPERM:
        number = PermissionDenied;
        break;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
        number = DiskFull;
        break;
    case EIO:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        number = DeviceIO;
        break;
    case ENOMEM:
        number = OutOfMemory;
        break;
    default:
        break;
    }
    return RunError(number, subject + ": " + reasonText(err));
}

RunError RunError::invalidIndex(int index) {
    return RunError(InvalidIndex,
                    localized("一覧に " + std::to_string(index) + " 番の項目はありません",
                              "the list has no entry " + std::to_string(index)));
}

std::string RunError::messageOf(const std::exception_ptr& error) {
    try {
        // Rethrowing is how an exception_ptr is looked into. RunError is caught before
        // std::exception because it is one too.
        std::rethrow_exception(error);
    } catch (const RunError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return localized("予期しないエラーが発生しました", "an unexpected error occurred");
    }
}
