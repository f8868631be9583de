/*
 * Paces a search's passes of the event loop by comparing the clock with the times of the last
 * input and the last draw; a time not yet set counts as expired.
 */
#include "pumppacing.h"

#include <utility>

PumpPacing::PumpPacing(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

bool PumpPacing::expired(std::optional<Clock::time_point> since, std::chrono::milliseconds interval,
                         Clock::time_point now) const {
    // Whole milliseconds past the interval, as a millisecond timer counts them.
    return !since || std::chrono::duration_cast<std::chrono::milliseconds>(now - *since) > interval;
}

PumpPacing::Turn PumpPacing::next() {
    const Clock::time_point now = now_();
    if (!expired(lastInput_, InputInterval, now))
        return Turn::Skip;
    lastInput_ = now;
    // The draw time is left for drawn() to set, so a draw the caller skips is offered again at the
    // next input turn.
    return expired(lastDraw_, DrawInterval, now) ? Turn::DrawAndInput : Turn::Input;
}

void PumpPacing::drawn() {
    lastDraw_ = now_();
}

void PumpPacing::reset() {
    lastInput_.reset();
    lastDraw_.reset();
}
