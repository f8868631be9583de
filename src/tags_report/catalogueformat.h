#pragma once

// How a catalogue is written: the window's own, or one of the forms scripts read.
enum class CatalogueFormat { Classic, Csv, Tsv, Jsonl };
