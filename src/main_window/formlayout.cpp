#include "formlayout.h"

#include <cstdint>

namespace form {

// As the Windows system rounds a scaled length, so that every front end places the same pixel.
int toPixels(int twips, int dpi) {
    constexpr std::int64_t Inch = 1440;
    const std::int64_t scaled = std::int64_t(twips) * dpi;
    return int(scaled >= 0 ? (scaled + Inch / 2) / Inch : -((-scaled + Inch / 2) / Inch));
}

Pixels toPixels(const Twips& place, int dpi) {
    return {toPixels(place.left, dpi), toPixels(place.top, dpi), toPixels(place.width, dpi),
            toPixels(place.height, dpi)};
}

Layout layOut(int dpi) {
    Layout layout{toPixels(TheWindow.clientArea, dpi), {}};
    for (const Control& c : Controls)
        layout.controls[index(c.id)] = toPixels(c.place, dpi);
    return layout;
}

} // namespace form
