/*
 * Builds the program's numbered errors. fromErrno maps an errno to a Number and a "subject:
 * reason" message, with the reason from reasonText. messageOf turns any caught exception back into
 * text to show.
 */
#include "runerror.h"

#include <cerrno>
#include <cstring>

RunError::RunError(int number, QString message)
    : number_(number), message_(std::move(message)), utf8_(message_.toUtf8()) {}

QString RunError::reasonText(int err) {
    switch (err) {
    case ENOENT:
        return QStringLiteral("見つかりません");
    case ENOTDIR:
        return QStringLiteral("フォルダーではありません");
    case EISDIR:
        return QStringLiteral("フォルダーです");
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセスが許可されていません");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ディスクがいっぱいです");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎます");
    case EIO:
        return QStringLiteral("入出力エラーが発生しました");
    case EROFS:
        return QStringLiteral("読み取り専用のファイルシステムです");
    case ENAMETOOLONG:
        return QStringLiteral("名前が長すぎます");
    case EINVAL:
        return QStringLiteral("名前が正しくありません");
    case ENOMEDIUM:
        return QStringLiteral("ドライブの準備ができていません");
    case ELOOP:
        return QStringLiteral("シンボリックリンクが多すぎます");
    default:
        // Unlisted errors fall back to the system's own text, read in the local encoding.
        return QString::fromLocal8Bit(std::strerror(err));
    }
}

RunError RunError::fromErrno(int err, const QString& subject) {
    // Unlisted errno values stay PathFileAccess, including EISDIR, EROFS, EINVAL and ELOOP despite
    // their own reasons. For example, ENOSPC on "x" gives DiskFull and "x: " followed by
    // reasonText(ENOSPC).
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
    case EDQUOT:
    case EFBIG:
        number = DiskFull;
        break;
    case EIO:
    case ENOMEDIUM:
        number = DeviceIO;
        break;
    case ENOMEM:
        number = OutOfMemory;
        break;
    default:
        break;
    }
    return RunError(number, QStringLiteral("%1: %2").arg(subject, reasonText(err)));
}

RunError RunError::invalidIndex(int index) {
    return RunError(InvalidIndex, QStringLiteral("一覧に %1 番の項目はありません").arg(index));
}

QString RunError::messageOf(const std::exception_ptr& error) {
    try {
        // Rethrowing lets the handlers pick by type. RunError is caught first because it is also a
        // std::exception.
        std::rethrow_exception(error);
    } catch (const RunError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("予期しないエラーが発生しました");
    }
}
