#include "lists/volumes.h"
#include "main_window/qt/tunerakewindow.h"
#include "tags_report/standardstreams.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    openMissingStandardStreams();
    // The program reads no command line, and Qt's own options (-style, -platform, -reverse)
    // would act on it: Qt gets the program's name only. Its environment variables still work.
    char fallbackName[] = "tunerake";
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    QApplication app(qtArgc, qtArgv);
    TunerakeWindow window(systemVolumes());
    window.show();
    return app.exec();
}
