/*
 * Feeds timed clicks to a small state machine that decides which of them complete a double click.
 * Times are passed in, so no test has to wait, and the state kept between calls is what reset
 * clears.
 */
#include "app/form/tray_click_sequence.h"

#include <gtest/gtest.h>

namespace roomcard {
namespace {

using Button = TrayClickSequence::Button;

TEST(TrayClickSequence, TwoClicksOfOneButtonWithinTheIntervalMakeADoubleClick) {
    struct Click {
        Button button;
        std::int64_t timeMs;
        bool doubleClick;
    };
    struct Case {
        const char* what;
        std::vector<Click> clicks;
    };
    // The limit itself still counts: 400 ms apart is a double click, 401 is not. A late click
    // starts a new pair, so 500 and 700 match. A completed pair is used up, so a third click
    // starts afresh.
    const Case cases[] = {
        {"right twice, quickly", {{Button::Right, 0, false}, {Button::Right, 300, true}}},
        {"middle twice, at the limit", {{Button::Middle, 0, false}, {Button::Middle, 400, true}}},
        {"too slow", {{Button::Right, 0, false}, {Button::Right, 401, false}}},
        {"too slow, then quick",
         {{Button::Right, 0, false}, {Button::Right, 500, false}, {Button::Right, 700, true}}},
        {"two buttons", {{Button::Right, 0, false}, {Button::Middle, 100, false}}},
        {"three clicks make one double click",
         {{Button::Middle, 0, false}, {Button::Middle, 100, true}, {Button::Middle, 200, false}}},
    };
    for (const auto& c : cases) {
        TrayClickSequence sequence(400);
        for (const auto& click : c.clicks) {
            EXPECT_EQ(sequence.click(click.button, click.timeMs), click.doubleClick)
                << c.what << " at " << click.timeMs;
        }
    }
}

TEST(TrayClickSequence, ResetForgetsTheFirstClick) {
    TrayClickSequence sequence(400);
    sequence.click(Button::Right, 0);
    sequence.reset();
    // Only 100 ms after the first click, so without the reset this would be a double click.
    EXPECT_FALSE(sequence.click(Button::Right, 100));
}

}  // namespace
}  // namespace roomcard
