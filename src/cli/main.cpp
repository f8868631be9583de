#include "console.h"
#include "consolesearch.h"
#include "lists/volumes.h"
#include "main_window/processend.h"
#include "options.h"
#include "tags_report/messagelanguage.h"
#include "tags_report/runerror.h"
#include "tags_report/standardstreams.h"
#include "userlanguage.h"

#include <exception>

int main(int argc, char** argv) {
    // Before anything speaks, and before any thread starts.
    setMessageLanguage(userLanguage());
    openMissingStandardStreams();
    console::start();
    Options options;
    try {
        options = parseOptions(console::arguments(argc, argv));
    } catch (const UsageError& e) {
        console::writeError(std::string("tunerake-cli: ") + e.what() +
                            localized("\n詳しくは tunerake-cli --help を見てください\n",
                                      "\nTry 'tunerake-cli --help' for more information.\n"));
        return ConsoleSearch::UsageFailed;
    }
    if (options.help) {
        console::writeOutput(usageText());
        return ConsoleSearch::Complete;
    }
    if (options.version) {
        console::writeOutput("tunerake-cli " TUNERAKE_VERSION "\n");
        return ConsoleSearch::Complete;
    }
    console::catchInterrupts();
    int status = ConsoleSearch::SearchFailed;
    try {
        ConsoleSearch search(options, systemVolumes());
        status = search.run();
    } catch (...) {
        console::writeError(RunError::messageOf(std::current_exception()) + "\n");
    }
    console::finished();
    // A reader of the read-ahead may still be inside a request the storage never answers: the
    // process ends without waiting for it, as the window does.
    endProcessNow(status);
}
