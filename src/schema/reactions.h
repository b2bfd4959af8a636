// Prototype data on layers: click and after-delay reactions, flow starts, scrolling frames and
// layers fixed while their screen scrolls.
//
// The parsers are pure functions of one JSON value. They fill in defaults and refuse anything
// else with a message written for the script author: what the member is, an example of the
// right form, and "not" followed by the refused value, so a call can be fixed from the
// message alone.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace vantle::schema {

// Milliseconds; both limits are inclusive.
inline constexpr int DefaultDelay = 800;
inline constexpr int MaxDelay = 10000;
inline constexpr int DefaultDuration = 300;
inline constexpr int MaxDuration = 2000;

// The allowed values, in the order messages list them.
inline constexpr std::array<std::string_view, 9> Transitions = {
    "instant",  "dissolve",   "smart",     "slide-left", "slide-right",
    "slide-up", "slide-down", "push-left", "push-right",
};
inline constexpr std::array<std::string_view, 3> Positions = {"center", "top", "bottom"};
inline constexpr std::array<std::string_view, 3> Overflows = {"scroll-x", "scroll-y", "scroll"};

// One entry of a layer's "reactions" list, with its defaults filled in.
struct Reaction {
  std::string Trigger;                 // "click" or "after-delay"
  std::optional<int> Delay;            // after-delay only: 0..MaxDelay
  std::string Action;                  // "navigate", "overlay", "back" or "close"
  std::string Destination;             // navigate and overlay: the target frame's id
  std::string Position;                // overlays only: one of Positions
  std::optional<bool> Dim;             // overlays only: dim what lies behind
  std::optional<bool> CloseOnOutside;  // overlays only: a click outside closes it
  std::string Transition;              // one of Transitions
  int Duration = 0;                    // 0..MaxDuration; 0 for "instant"

  // Whether the reaction leads to a frame ("navigate" or "overlay").
  bool Opens() const;

  // The form the prototype player receives: members in the order above, with "delay", "dim"
  // and "closeOnOutside" left out when absent and "destination" and "position" when empty.
  json::Value ToJSON() const;

  friend bool operator==(const Reaction&, const Reaction&) = default;
};

// Every entry of a "reactions" list, in order, or the first refusal, prefixed with
// "reactions[<index>]: ".
base::Result<std::vector<Reaction>> ParseReactions(const json::Value& v);

// A frame's "flowStart": the flow's name as given (not trimmed), refused when it is not a
// string or only white space.
base::Result<std::string> ParseFlowStart(const json::Value& v);

// Which ways a frame with this "overflow" scrolls.
struct ScrollAxes {
  bool x = false;
  bool y = false;
  friend bool operator==(const ScrollAxes&, const ScrollAxes&) = default;
};
// "scroll", "scroll-x" or "scroll-y"; anything else, null included, is refused.
base::Result<ScrollAxes> ParseOverflow(const json::Value& v);

// A layer's "scrollPosition": only "fixed" is accepted ("sticky" has a refusal of its own).
base::Status ParseScrollPosition(const json::Value& v);

// How a refused value is named in messages: null (or a missing member) is "nothing", a list
// "a list", an object "an object", a string quoted with escapes, a number or boolean in its
// plain form (20000, 1.5, true).
std::string describe(const json::Value& v);

}  // namespace vantle::schema
