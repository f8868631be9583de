/*
 * Runs the Qt event loop for a main window given the system's volumes.
 */
#include "main_window/tunerakemain.h"
#include "main_window/volumes.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TunerakeMain window(systemVolumes());
    window.show();
    return app.exec();
}
