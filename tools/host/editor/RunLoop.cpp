/*
 * Sleeps in ppoll until a descriptor is ready or a timer is due, then calls back the handlers
 * concerned. Each list entry holds one reference to its handler, taken on registration and given
 * back on unregistration. runFor and settle both work by calling turn() repeatedly; settle also
 * reads timerCalls to see whether the editor's timers have ticked. Handlers may change the lists
 * during a callback, so turn() walks copies and looks each entry up in the live list before
 * calling it.
 */
#include "tools/host/editor/RunLoop.h"

#include <poll.h>
#include <time.h>

#include <algorithm>

namespace host::editor {

using namespace vst3;

tresult RunLoop::registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
  // A handler may hold one entry only, even with a different descriptor, because unregistering
  // finds the entry by handler alone.
  const bool known = std::any_of(mFds.begin(), mFds.end(),
                                 [&](const Fd& f) { return f.handler == handler; });
  if (!handler || fd < 0 || known) {
    ++refused;
    return kInvalidArgument;
  }
  handler->addRef();
  mFds.push_back({handler, fd});
  return kResultOk;
}

tresult RunLoop::unregisterEventHandler(IEventHandler* handler) {
  auto it = std::find_if(mFds.begin(), mFds.end(), [&](const Fd& f) { return f.handler == handler; });
  if (it == mFds.end()) return kInvalidArgument;
  // The entry leaves the list before release(), which may destroy the handler.
  mFds.erase(it);
  handler->release();
  return kResultOk;
}

tresult RunLoop::registerTimer(ITimerHandler* handler, TimerInterval ms) {
  const bool known = std::any_of(mTimers.begin(), mTimers.end(),
                                 [&](const Timer& t) { return t.handler == handler; });
  // A period of 0 would be due on every turn, so the loop would never sleep.
  if (!handler || ms == 0 || known) {
    ++refused;
    return kInvalidArgument;
  }
  handler->addRef();
  const auto interval = std::chrono::milliseconds(ms);
  mTimers.push_back({handler, interval, Clock::now() + interval});
  return kResultOk;
}

tresult RunLoop::unregisterTimer(ITimerHandler* handler) {
  auto it = std::find_if(mTimers.begin(), mTimers.end(),
                         [&](const Timer& t) { return t.handler == handler; });
  if (it == mTimers.end()) return kInvalidArgument;
  mTimers.erase(it);
  handler->release();
  return kResultOk;
}

void RunLoop::watchOwn(int fd, std::function<void()> onReadable, std::function<bool()> queued) {
  mOwnFd = fd;
  mOwnReadable = std::move(onReadable);
  mOwnQueued = std::move(queued);
}

bool RunLoop::turn(Clock::time_point until) {
  // Input already read off the descriptor no longer makes it readable, so ppoll could sleep while
  // it waits; it is served first.
  if (mOwnQueued && mOwnReadable && mOwnQueued()) mOwnReadable();
  const auto now = Clock::now();
  auto wake = until;
  // The earliest deadline wins: with `until` 40 ms away and a timer due in 15 ms, the wait is 15
  // ms. An overdue timer gives a negative span, which becomes 0.
  for (const Timer& t : mTimers) wake = std::min(wake, t.due);
  // To the nanosecond: a timeout cut to whole milliseconds would spin until a timer is due.
  const long long ns = std::max<long long>(
      0, std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now).count());
  const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};

  std::vector<pollfd> pfds;
  if (mOwnFd >= 0) pfds.push_back({mOwnFd, POLLIN, 0});
  for (const Fd& f : mFds) pfds.push_back({f.fd, POLLIN, 0});
  // Handlers may register or unregister from inside a call: serve a copy, skipping any
  // that left meanwhile.
  const std::vector<Fd> fds = mFds;
  bool served = false;
  if (ppoll(pfds.data(), pfds.size(), &timeout, nullptr) > 0) {
    size_t i = 0;
    // The own descriptor has slot 0 only when it is set, and the short circuit moves i past it
    // only then. After that i advances for each entry, served or not, to keep pfds and fds in
    // step.
    if (mOwnFd >= 0 && (pfds[i++].revents & POLLIN) && mOwnReadable) mOwnReadable();
    for (const Fd& f : fds) {
      // ppoll reports POLLHUP and POLLERR unasked, so a closed or failed descriptor is passed on
      // to its handler as well.
      const bool ready = (pfds[i++].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
      const bool still = std::any_of(mFds.begin(), mFds.end(),
                                     [&](const Fd& g) { return g.handler == f.handler; });
      if (ready && still) {
        f.handler->onFDIsSet(f.fd);
        ++fdCalls;
        served = true;
      }
    }
  }
  const auto after = Clock::now();
  const std::vector<Timer> timers = mTimers;
  for (const Timer& t : timers) {
    auto it = std::find_if(mTimers.begin(), mTimers.end(),
                           [&](const Timer& u) { return u.handler == t.handler; });
    if (it == mTimers.end() || it->due > after) continue;
    // Late ticks are not made up: one call, then the next period from now.
    it->due = after + it->interval;
    // The next due time is stored before this call, since a handler that unregisters itself would
    // leave `it` invalid.
    t.handler->onTimer();
    ++timerCalls;
  }
  return served;
}

void RunLoop::runFor(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) turn(until);
}

void RunLoop::settle(int quietMs, int limitMs) {
  const auto start = Clock::now();
  const auto limit = start + std::chrono::milliseconds(limitMs);
  const long ticksAtStart = timerCalls;
  auto lastActivity = start;
  while (Clock::now() < limit) {
    const auto quietUntil = std::min(limit, lastActivity + std::chrono::milliseconds(quietMs));
    if (turn(quietUntil)) lastActivity = Clock::now();
    const bool quiet = Clock::now() >= lastActivity + std::chrono::milliseconds(quietMs);
    // Ticks of all timers count together. With no timer registered two ticks could not come, so
    // quiet alone is enough.
    if (quiet && (timerCalls - ticksAtStart >= 2 || mTimers.empty())) break;
  }
}

}  // namespace host::editor
