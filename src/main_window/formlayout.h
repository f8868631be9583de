#pragma once

#include "formtable.h"

#include <array>

namespace form {

struct Pixels {
    int left, top, width, height;

    bool operator==(const Pixels&) const = default;
};

// `twips` at `dpi` dots per inch, rounded to the nearest pixel, halves away from zero.
int toPixels(int twips, int dpi);
Pixels toPixels(const Twips& place, int dpi);

// The form at `dpi`: the client area on the screen and every control in it, in the order of
// their ids.
struct Layout {
    Pixels clientArea;
    std::array<Pixels, Controls.size()> controls;
};
Layout layOut(int dpi);

} // namespace form
