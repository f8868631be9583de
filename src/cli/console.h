#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the console program needs of the system: one file per platform.
namespace console {

// Sets the process up before anything else runs; on Windows no "insert a disk" box, and the
// installer's sign that the program runs.
void start();

// The command line without the program's name, in UTF-8 (on POSIX the system's own bytes).
std::vector<std::string> arguments(int argc, char** argv);

// Ctrl+C and SIGTERM (on Windows Ctrl+C, Ctrl+Break and closing the console) end the process at
// once with status 130 until catalogueOpens(), wherever the program waits: nothing is lost yet.
// From then on they set interrupted(), which the search polls; a second one ends it at once.
void catchInterrupts();
void catalogueOpens();
bool interrupted();
// The program is done with its catalogue: a console that is being closed may go.
void finished();

// Whether standard error is a terminal someone watches, and how many columns it has; whether
// standard output is one.
bool errorIsTerminal();
bool outputIsTerminal();
int errorColumns();

// UTF-8 text to standard error and standard output, written at once; a terminal shows it
// as text, a file or pipe takes it in the system's code page.
void writeError(std::string_view text);
void writeOutput(std::string_view text);

} // namespace console
