#pragma once

#include <QString>

#include <exception>

// A numbered run-time error, as the window's handlers expect them: the number tells a full
// list (7) from everything else; the message names what failed and why, in Japanese.
class RunError : public std::exception {
public:
    enum Number {
        Overflow = 6,
        OutOfMemory = 7, // a list would exceed its capacity
        LibraryNotFound = 48,
        FileNotFound = 53,
        DeviceIO = 57,
        DiskFull = 61,
        PermissionDenied = 70,
        PathFileAccess = 75,
        PathNotFound = 76,
        DeviceUnavailable = 68,
        InvalidIndex = 381, // a list read outside its entries
        EntryPointNotFound = 453,
    };

    RunError(int number, QString message);

    // The error for a failed system call on `subject`, numbered and explained from errno.
    static RunError fromErrno(int err, const QString& subject);
    // A list read at an index it does not have.
    static RunError invalidIndex(int index);
    // The Japanese reason for an errno value, as shown after the subject.
    static QString reasonText(int err);
    // The message to show for any caught error: a RunError's own, else what it says of itself.
    static QString messageOf(const std::exception_ptr& error);

    int number() const { return number_; }
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    int number_;
    QString message_;
    QByteArray utf8_;
};
