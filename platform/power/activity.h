#pragma once
// Keeping the desktop awake while a session captures, and waking the display before capture starts.
// The desktop's idle inhibitor (org.freedesktop.ScreenSaver.Inhibit on the session bus) keeps the
// session from idling; the X server's own blanking is suspended when the display must stay on too.

#include <memory>
#include <string>

namespace qv::power {

// Held while an activity lasts; everything it took is given back when it is destroyed.
class ActivityToken {
 public:
  virtual ~ActivityToken() = default;
  // What the token holds, for the log and for tests.
  virtual bool inhibitsIdle() const = 0;
  virtual bool keepsDisplayOn() const = 0;
};

// Begins an activity with a reason the desktop may show. Never fails: without a session bus or an X
// display the token holds what is available, and a line is logged when nothing is.
std::unique_ptr<ActivityToken> beginActivity(const std::string& reason, bool keepDisplayAwake);

// Declares user activity: resets the X screen saver and forces DPMS on. 0 on success; a non-zero
// result when no X display could be opened.
int declareUserActivity();

}  // namespace qv::power
