#pragma once

#include <chrono>
#include <functional>
#include <optional>

// When a running search lets the window take input and when it lets it draw: a walk enters
// folders far faster than anyone can type or watch, and a pass of the event loop costs more
// than a folder's worth of reading.
class PumpPacing {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds InputInterval{5};
    static constexpr std::chrono::milliseconds DrawInterval{100};

    enum class Turn { Skip, Input, DrawAndInput };

    explicit PumpPacing(std::function<Clock::time_point()> now = Clock::now);

    // What the window does at this call of the pump. After a DrawAndInput the caller reports
    // drawn() once it has drawn.
    Turn next();
    void drawn();
    // The search ended: the next one takes input and draws at its first call.
    void reset();

private:
    bool expired(std::optional<Clock::time_point> since, std::chrono::milliseconds interval,
                 Clock::time_point now) const;

    std::function<Clock::time_point()> now_;
    std::optional<Clock::time_point> lastInput_;
    std::optional<Clock::time_point> lastDraw_;
};
