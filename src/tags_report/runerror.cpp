#include "runerror.h"

#include <cerrno>
#include <cstring>

RunError::RunError(int number, std::string message)
    : number_(number), message_(std::move(message)) {}

std::string RunError::reasonText(int err) {
    switch (err) {
    case ENOENT:
        return "見つかりません";
    case ENOTDIR:
        return "フォルダーではありません";
    case EISDIR:
        return "フォルダーです";
    case EACCES:
    case EPERM:
        return "アクセスが許可されていません";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return "ディスクがいっぱいです";
    case EFBIG:
        return "ファイルが大きすぎます";
    case EIO:
        return "入出力エラーが発生しました";
    case EROFS:
        return "読み取り専用のファイルシステムです";
    case ENAMETOOLONG:
        return "名前が長すぎます";
    case EINVAL:
        return "名前が正しくありません";
#ifdef ENOMEDIUM
    case ENOMEDIUM:
        return "ドライブの準備ができていません";
#endif
    case ELOOP:
        return "シンボリックリンクが多すぎます";
    case EPIPE:
        return "読み取る側が閉じられました";
    case ENOMEM:
        return "メモリが足りません";
    default:
        return std::strerror(err);
    }
}

RunError RunError::fromErrno(int err, const std::string& subject) {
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
    return RunError(InvalidIndex, "一覧に " + std::to_string(index) + " 番の項目はありません");
}

std::string RunError::messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RunError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "予期しないエラーが発生しました";
    }
}
