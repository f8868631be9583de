#pragma once

// Gives each standard stream (input, output, error) that the program was started without the
// null device, before anything else opens a file: a catalogue or a listing opened then would
// otherwise take the stream's place, and messages meant for the user would land in it. Called
// first thing by each front end.
void openMissingStandardStreams();
