#pragma once

#include "messagelanguage.h"

#include <exception>
#include <string>

// A numbered run-time error, as the window's handlers expect them: the number tells a full
// list (7) from everything else; the message (UTF-8) names what failed and why, in the
// messages' language (messagelanguage.h).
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

    RunError(int number, std::string message);

    // The error for a failed system call on `subject`, numbered and explained from errno.
    static RunError fromErrno(int err, const std::string& subject);
    // A list read at an index it does not have.
    static RunError invalidIndex(int index);
    // The reason for an errno value, as shown after the subject; in the messages' language
    // unless one is named.
    static std::string reasonText(int err, Language language = messageLanguage());
    // The message to show for any caught error: a RunError's own, else what it says of itself.
    static std::string messageOf(const std::exception_ptr& error);

    int number() const { return number_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    int number_;
    std::string message_;
};
