// The pump's pacing during a search, on a clock the test moves.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "main_window/pumppacing.h"

#include <doctest/doctest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using Turn = PumpPacing::Turn;

TEST_CASE("input at most every 5 ms, drawing at most every 100 ms") {
    PumpPacing::Clock::time_point now{};
    PumpPacing pacing([&] { return now; });
    const auto at = [&](std::chrono::microseconds t) {
        now = PumpPacing::Clock::time_point{} + t;
        const Turn turn = pacing.next();
        if (turn == Turn::DrawAndInput)
            pacing.drawn();
        return turn;
    };

    const struct {
        std::chrono::microseconds time;
        Turn turn;
    } steps[] = {
        {0ms, Turn::DrawAndInput}, // the first call of a search takes input and draws
        {1ms, Turn::Skip},           {5ms, Turn::Skip}, // a whole millisecond past it, not up to it
        {5999us, Turn::Skip},        {6ms, Turn::Input},          {11ms, Turn::Skip},
        {12ms, Turn::Input},         {100ms, Turn::Input}, // drawn 100 ms ago: not past
        {106ms, Turn::DrawAndInput}, {107ms, Turn::Skip},         {112ms, Turn::Input},
        {206ms, Turn::Input},        {212ms, Turn::DrawAndInput},
    };
    for (const auto& step : steps) {
        CAPTURE(step.time.count());
        CHECK(at(step.time) == step.turn);
    }

    // After the search the next one starts afresh, however soon.
    pacing.reset();
    CHECK(at(213ms) == Turn::DrawAndInput);
    CHECK(at(214ms) == Turn::Skip);
}

TEST_CASE("drawing counts from when it ended") {
    PumpPacing::Clock::time_point now{};
    PumpPacing pacing([&] { return now; });
    CHECK(pacing.next() == Turn::DrawAndInput);
    now += 30ms; // a slow drawing
    pacing.drawn();
    now += 80ms;
    CHECK(pacing.next() == Turn::Input);
    now += 21ms;
    CHECK(pacing.next() == Turn::DrawAndInput);
}
