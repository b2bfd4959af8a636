/*
 * Turns the JSON of prototype settings into checked values, or into an error that names the
 * refused value. ParseReactions hands each list entry to parseReaction, which refuses unknown keys
 * and then fills one Reaction through readTrigger, readAction, readOverlay and readTransition,
 * stopping at the first failure. Defaults are filled in on the way, so ToJSON writes them out
 * explicitly. The smaller parsers for flow starts, overflow and scroll position share describe for
 * their messages.
 */
#include "schema/reactions.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/gofmt.h"
#include "base/strings.h"

namespace vantle::schema {

namespace {

// The keys a reaction may carry, as the unknown-key message lists them.
constexpr std::array<std::string_view, 9> reactionFields = {
    "trigger", "delay", "action", "destination", "position", "dim", "closeOnOutside",
    "transition", "duration",
};

// The members that only an overlay takes, checked in this order on other actions.
constexpr std::array<std::string_view, 3> overlayFields = {"position", "dim", "closeOnOutside"};

// N is deduced from the table, so the same check serves arrays of different lengths.
template <size_t N>
bool oneOf(const std::array<std::string_view, N>& table, std::string_view s) {
  return std::find(table.begin(), table.end(), s) != table.end();
}

template <size_t N>
std::string joined(const std::array<std::string_view, N>& table) {
  return fmt::format("{}", fmt::join(table, ", "));
}

// A whole number of milliseconds from 0 to max, the fraction dropped; nullopt when v is not a
// number in that range.
std::optional<int> millis(const json::Value& v, int max) {
  if (!v.IsNumber()) return std::nullopt;
  const double d = v.AsNumber();
  // Written as a negated range test so that NaN, which fails every comparison, is refused too. It
  // also runs before the cast, which keeps the value within int. With a max of 1000, 250.9 passes
  // and becomes 250, while 1000.5 is refused although its whole part would fit.
  if (!(d >= 0 && d <= max)) return std::nullopt;
  return static_cast<int>(std::trunc(d));
}

// The member's string, "" when it is missing or of another kind.
std::string stringOf(const json::Value* v) { return v && v->IsString() ? v->AsString() : ""; }

// The member's value for a message: a missing member reads as null, "nothing".
std::string describeMember(const json::Value& entry, std::string_view key) {
  const json::Value* v = entry.Find(key);
  return describe(v ? *v : json::Value());
}

// A missing or non-string trigger is stored as "" and falls through to the last error, which
// describes the original member instead of the "".
base::Status readTrigger(const json::Value& entry, Reaction& r) {
  const json::Value* trigger = entry.Find("trigger");
  r.Trigger = stringOf(trigger);
  const json::Value* delay = entry.Find("delay");
  if (r.Trigger == "click") {
    // Presence alone is refused, so even "delay": null fails on a click.
    if (delay) return base::Fail("delay belongs to trigger \"after-delay\"; a click acts at once");
    return base::Ok();
  }
  if (r.Trigger == "after-delay") {
    // The default applies only when the key is absent. For a click, Delay stays unset, and ToJSON
    // leaves it out.
    r.Delay = DefaultDelay;
    if (delay) {
      r.Delay = millis(*delay, MaxDelay);
      if (!r.Delay) {
        return base::Failf("delay is a number of milliseconds from 0 to {}, not {}", MaxDelay,
                           describe(*delay));
      }
    }
    return base::Ok();
  }
  return base::Failf("trigger is \"click\" or \"after-delay\", not {}",
                     describeMember(entry, "trigger"));
}

// Sets Action, which readOverlay relies on, and makes sure that a destination is present exactly
// for the two actions that need one.
base::Status readAction(const json::Value& entry, Reaction& r) {
  r.Action = stringOf(entry.Find("action"));
  const json::Value* destination = entry.Find("destination");
  if (r.Action == "back") {
    if (destination) {
      return base::Fail("back returns to the previous frame and takes no destination");
    }
    return base::Ok();
  }
  if (r.Action == "close") {
    if (destination) return base::Fail("close closes the overlay on top and takes no destination");
    return base::Ok();
  }
  if (r.Action == "navigate" || r.Action == "overlay") {
    r.Destination = stringOf(destination);
    // Only emptiness is checked here; whether the id names a frame in the document is not.
    if (r.Destination.empty()) {
      return base::Failf("{} needs a destination: the id of a top-level frame", r.Action);
    }
    return base::Ok();
  }
  return base::Failf("action is \"navigate\", \"overlay\", \"back\" or \"close\", not {}",
                     describeMember(entry, "action"));
}

// An overlay's placement and behaviour, or the refusal of overlay members on other actions.
base::Status readOverlay(const json::Value& entry, Reaction& r) {
  if (r.Action != "overlay") {
    // For other actions the three optional members stay unset. An entry with action "back" and
    // "dim": false is refused as well, since the test is for the key and not its value.
    for (std::string_view key : overlayFields) {
      if (entry.Has(key)) {
        return base::Failf("{} belongs to action \"overlay\", not {}", key, base::Quote(r.Action));
      }
    }
    return base::Ok();
  }
  r.Position = "center";
  if (const json::Value* position = entry.Find("position")) {
    // A position that is not a string becomes "", which has to stay out of Positions for the check
    // below to refuse it.
    r.Position = stringOf(position);
    if (!oneOf(Positions, r.Position)) {
      return base::Failf("position is one of {}, not {}", joined(Positions), describe(*position));
    }
  }
  r.Dim = true;
  r.CloseOnOutside = true;
  // "dim" is checked first.
  const std::pair<std::string_view, std::optional<bool>*> flags[] = {
      {"dim", &r.Dim}, {"closeOnOutside", &r.CloseOnOutside}};
  for (auto [key, field] : flags) {
    const json::Value* v = entry.Find(key);
    if (!v) continue;
    if (!v->IsBool()) return base::Failf("{} is true or false, not {}", key, describe(*v));
    *field = v->AsBool();
  }
  return base::Ok();
}

// Applies to all actions, "back" and "close" included, so a parsed reaction always has a
// transition and a duration.
base::Status readTransition(const json::Value& entry, Reaction& r) {
  r.Transition = "dissolve";
  r.Duration = DefaultDuration;
  if (const json::Value* transition = entry.Find("transition")) {
    r.Transition = stringOf(transition);
    if (!oneOf(Transitions, r.Transition)) {
      return base::Failf("transition is one of {}, not {}", joined(Transitions),
                         describe(*transition));
    }
  }
  if (const json::Value* duration = entry.Find("duration")) {
    // The duration is checked even for "instant": 300 is accepted there and then turned into 0,
    // but a string or a negative number is still an error.
    const std::optional<int> ms = millis(*duration, MaxDuration);
    if (!ms) {
      return base::Failf("duration is a number of milliseconds from 0 to {}, not {}", MaxDuration,
                         describe(*duration));
    }
    r.Duration = *ms;
  }
  // An instant change has nothing to animate, whatever duration was asked for.
  if (r.Transition == "instant") r.Duration = 0;
  return base::Ok();
}

base::Result<Reaction> parseReaction(const json::Value& entry) {
  if (!entry.IsObject()) {
    return base::Failf(
        "each reaction is an object like {{trigger: \"click\", action: \"back\"}}, not {}",
        describe(entry));
  }
  // Members come sorted for generic objects, so of several unknown keys the same one is named
  // every time.
  for (const json::Member& m : entry.Members()) {
    // Runs before the readers, so a misspelt key is reported ahead of a bad value elsewhere in the
    // entry.
    if (!oneOf(reactionFields, m.first)) {
      return base::Failf(
          "unknown field {} (a reaction has trigger, delay, action, destination, position, dim, "
          "closeOnOutside, transition and duration)",
          base::Quote(m.first));
    }
  }
  Reaction r;
  // The order matters: readOverlay looks at the Action that readAction stored. TRY leaves with the
  // error at the first failure, so a half-filled r is never returned.
  TRY(readTrigger(entry, r));
  TRY(readAction(entry, r));
  TRY(readOverlay(entry, r));
  TRY(readTransition(entry, r));
  return r;
}

}  // namespace

// True for the same two actions for which readAction demands a destination.
bool Reaction::Opens() const { return Action == "navigate" || Action == "overlay"; }

json::Value Reaction::ToJSON() const {
  json::Value out = json::Value::Record();
  out.Set("trigger", Trigger);
  // Optional members are written when they hold a value, so a delay of 0 or a dim of false is
  // kept, while an unset one leaves no key.
  if (Delay) out.Set("delay", *Delay);
  out.Set("action", Action);
  // Empty strings stand for "not applicable": back and close have no destination, and actions
  // other than overlay have no position.
  if (!Destination.empty()) out.Set("destination", Destination);
  if (!Position.empty()) out.Set("position", Position);
  if (Dim) out.Set("dim", *Dim);
  if (CloseOnOutside) out.Set("closeOnOutside", *CloseOnOutside);
  out.Set("transition", Transition);
  out.Set("duration", Duration);
  return out;
}

// All or nothing: one bad entry fails the whole list, and the entries parsed before it are
// dropped. An empty list is valid and gives an empty vector.
base::Result<std::vector<Reaction>> ParseReactions(const json::Value& v) {
  if (!v.IsArray()) {
    return base::Failf(
        "reactions is a list like [{{trigger: \"click\", action: \"navigate\", destination: "
        "\"<frame id>\"}}], not {}",
        describe(v));
  }
  std::vector<Reaction> out;
  out.reserve(v.Size());
  const std::vector<json::Value>& entries = v.Items();
  for (size_t i = 0; i < entries.size(); i++) {
    base::Result<Reaction> r = parseReaction(entries[i]);
    // The index counts from 0, so an error in the second entry is reported under reactions[1].
    if (!r) return base::Fail(base::Wrapf(r.error(), "reactions[{}]", i));
    out.push_back(std::move(*r));
  }
  return out;
}

base::Result<std::string> ParseFlowStart(const json::Value& v) {
  // Trimming serves only the emptiness test. A name of spaces is refused, but " Intro " is
  // returned with its spaces.
  if (v.IsString() && !base::TrimSpace(v.AsString()).empty()) return v.AsString();
  return base::Failf("flowStart is the flow's name, like \"Onboarding\", not {}; null removes it",
                     describe(v));
}

base::Result<ScrollAxes> ParseOverflow(const json::Value& v) {
  // Anything but a string becomes "", matches none of the names and ends in the error, null
  // included; a caller that lets null remove the setting has to handle it before calling.
  const std::string s = v.IsString() ? v.AsString() : "";
  if (s == "scroll") return ScrollAxes{true, true};
  if (s == "scroll-x") return ScrollAxes{true, false};
  if (s == "scroll-y") return ScrollAxes{false, true};
  return base::Failf("overflow is one of {}, not {}; null stops scrolling", joined(Overflows),
                     describe(v));
}

base::Status ParseScrollPosition(const json::Value& v) {
  const std::string s = v.IsString() ? v.AsString() : "";
  if (s == "fixed") return base::Ok();
  // Has its own branch so that the message can say what to use instead of just listing the
  // accepted value.
  if (s == "sticky") {
    return base::Fail(
        "scrollPosition \"sticky\" is not supported yet; use \"fixed\", or null to scroll with the "
        "screen");
  }
  return base::Failf("scrollPosition is \"fixed\", not {}; null scrolls with the screen",
                     describe(v));
}

// Lists and objects are named by kind, without their contents, which keeps messages short; strings
// are quoted, so the text "3" and the number 3 read differently.
std::string describe(const json::Value& v) {
  switch (v.type()) {
    case json::Type::Null: return "nothing";
    case json::Type::Array: return "a list";
    case json::Type::Object: return "an object";
    case json::Type::String: return base::Quote(v.AsString());
    case json::Type::Bool: return v.AsBool() ? "true" : "false";
    case json::Type::Number: return base::FormatFloatV(v.AsNumber());
  }
  // Reached only if type() gives a value outside the cases above.
  return "nothing";
}

}  // namespace vantle::schema
