/*
 * Holds the Exit button's caption and acts on a click by comparing it with ExitCaption.
 */
#include "exitcommand.h"

#include "search/searchwindow.h"

void ExitCommand::setCaption(std::string_view caption) {
    caption_ = caption;
    if (onCaption)
        onCaption();
}

void ExitCommand::click() {
    if (caption_ == ExitCaption)
        window_.endAtOnce(0);
    else
        window_.searchFlag = 0;
}
