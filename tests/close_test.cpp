#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "close.h"

using namespace norvane;

namespace {

// The handshake with a recording emitter, exit and clock: timers fire only
// when the test lets the 5 seconds pass.
struct Rig {
  CloseState state;
  bool emit_ok = true;
  int emits = 0, exits = 0;
  std::vector<std::function<void()>> timers;
  CloseDriver driver{[this] { return ++emits, emit_ok; }, [this] { ++exits; },
                     [this](std::function<void()> fn) { timers.push_back(std::move(fn)); }};

  // c: a close or exit request (its answer is recorded), r: close_ready,
  // f: the fallback time passes.
  std::string play(const std::string& steps) {
    std::string held;
    for (char s : steps) {
      if (s == 'c') held += on_close_requested(state, driver) ? 'H' : 'P';
      if (s == 'r') close_ready(state, driver);
      if (s == 'f') {
        auto due = std::move(timers);
        timers.clear();
        for (auto& t : due) t();
      }
    }
    return held;
  }
};

}  // namespace

TEST(CloseHandshake, StateMachine) {
  struct Case {
    const char* steps;
    bool emit_ok;
    const char* held;  // H: held back, P: may proceed
    int emits, exits, fallbacks;
  };
  const Case cases[] = {
      {"c", true, "H", 1, 0, 1},
      {"cc", true, "HH", 1, 0, 1},          // a second request while pending changes nothing
      {"ccr", true, "HH", 1, 1, 1},
      {"crf", true, "H", 1, 1, 1},          // the fallback after close_ready does nothing
      {"cf", true, "H", 1, 1, 1},           // no answer: the fallback exits
      {"cfr", true, "H", 1, 1, 1},          // a late close_ready does nothing
      {"crc", true, "HP", 1, 1, 1},         // once exiting, requests proceed
      {"r", true, "", 0, 0, 0},             // close_ready with nothing pending
      {"rc", true, "H", 1, 0, 1},           // ...and a later close still starts a handshake
      {"c", false, "H", 1, 1, 1},           // the page cannot be told: exit at once
      {"cfc", false, "HP", 1, 1, 1},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.emit_ok = c.emit_ok;
    std::string held = rig.play(c.steps);
    SCOPED_TRACE(std::string(c.steps) + (c.emit_ok ? "" : " (emit fails)"));
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(rig.emits, c.emits);
    EXPECT_EQ(rig.exits, c.exits);
    EXPECT_EQ(rig.state.requested, c.emits > 0);
    EXPECT_EQ(rig.state.exiting, c.exits > 0);
    EXPECT_EQ(static_cast<int>(rig.timers.size()) + (std::string(c.steps).find('f') != std::string::npos ? 1 : 0),
              c.fallbacks);
  }
}

TEST(CloseHandshake, PauseOncePerMinimize) {
  PauseGate gate;
  // minimized reports: a resize while minimized, repeats, a restore, again.
  const bool reports[] = {false, true, true, true, false, false, true};
  const bool due[] = {false, true, false, false, false, false, true};
  for (std::size_t i = 0; i < std::size(reports); ++i) EXPECT_EQ(gate.report(reports[i]), due[i]) << i;
}
