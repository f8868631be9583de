/*
 * Turns the folder argument into realpath's absolute, link-free form, or throws RunError built
 * from errno naming the folder.
 */
#include "folderargument.h"

#include "tags_report/codepage.h"
#include "tags_report/messagelanguage.h"
#include "tags_report/runerror.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

std::string fullFolderPath(const std::string& folder) {
    // A null buffer makes realpath allocate the result, which free releases.
    const std::unique_ptr<char, decltype(&free)> path(realpath(folder.c_str(), nullptr), &free);
    if (!path)
        throw RunError::fromErrno(errno,
                                  localized("フォルダー「" + CodePage::displayName(folder) + "」",
                                            "folder '" + CodePage::displayName(folder) + "'"));
    return path.get();
}
