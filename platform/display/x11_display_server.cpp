#include "platform/display/x11_display_server.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>

#include "platform/display/monitor_owner.h"
#include "platform/display/reconfiguration_diff.h"
#include "platform/x11/requests.h"

namespace qv::display {
namespace {

bool hasRandr15(xcb_connection_t* connection) {
  if (!qv::x11::hasExtension(connection, &xcb_randr_id)) return false;
  const qv::x11::Reply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr));
  return version && (version->major_version > 1 || version->minor_version >= 5);
}

// Set on the event thread: a callback there that asks for displays must not join the thread it runs on.
thread_local bool servingEvents = false;

// A monitor that nobody removes would stand for a display that is not there.
void removeLeftoverMonitors(xcb_connection_t* connection, xcb_window_t root) {
  const auto monitors = x11::readMonitors(connection, root);
  if (!monitors) return;
  for (const auto& monitor : *monitors) {
    if (isLeftoverMonitorName(monitor.name)) x11::deleteMonitor(connection, root, monitor.atom);
  }
}

}  // namespace

std::optional<X11DisplayServer::Link> X11DisplayServer::connect(const std::string& displayName, std::string* error) {
  std::optional<qv::x11::Connection> connection = qv::x11::Connection::open(displayName, error);
  if (!connection) return std::nullopt;
  const auto maximum = x11::maxScreenSize(connection->get(), connection->root());
  if (!hasRandr15(connection->get()) || !maximum) {
    *error = "the X server lacks RandR 1.5 monitors";
    return std::nullopt;
  }
  std::optional<qv::x11::Connection> events = qv::x11::Connection::open(displayName, error);
  if (!events) return std::nullopt;
  // Adding or deleting a monitor sends nothing but a root ConfigureNotify.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(events->get(), events->root(), XCB_CW_EVENT_MASK, &mask);
  xcb_flush(events->get());
  removeLeftoverMonitors(connection->get(), connection->root());
  return Link{std::move(*connection), std::move(*events), *maximum};
}

std::unique_ptr<X11DisplayServer> X11DisplayServer::open(const std::string& displayName, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  std::optional<Link> link = connect(displayName, error);
  if (!link) return nullptr;
  std::unique_ptr<X11DisplayServer> server(new X11DisplayServer(displayName, std::move(*link)));
  bool ready = false;
  {
    std::lock_guard lock(server->mutex_);
    ready = server->refreshLocked();
  }
  if (!ready) {
    *error = "the X server did not answer";
    return nullptr;
  }
  server->startEvents();
  return server;
}

X11DisplayServer::X11DisplayServer(std::string displayName, Link link)
    : displayName_(std::move(displayName)),
      connection_(std::move(link.requests)),
      events_(std::move(link.events)),
      root_(connection_.root()),
      maximum_(link.maximum) {}

void X11DisplayServer::startEvents() {
  // Only the event connection is the thread's own: the requests connection outlives it for the clean-up.
  eventThread_.start({events_.get()}, [this] { runEvents(); });
}

void X11DisplayServer::reconnectIfGone() {
  if (!gone_ || servingEvents) return;
  std::lock_guard reconnecting(reconnectMutex_);
  if (!gone_) return;
  std::string error;
  std::optional<Link> link = connect(displayName_, &error);
  if (!link) return;
  // The body returned when it found the server gone; this only joins it.
  eventThread_.stop();
  std::vector<std::pair<DisplayID, ChangeFlags>> changes;
  {
    std::lock_guard lock(mutex_);
    connection_ = std::move(link->requests);
    events_ = std::move(link->events);
    root_ = connection_.root();
    maximum_ = link->maximum;
    // Our monitors went with the old server: a display of ours shows again once it is set up again.
    for (auto& [id, display] : virtuals_) {
      display.shown = false;
      display.monitor = {};
    }
    if (refreshLocked()) {
      gone_ = false;
      changes = diffDesktops({}, describeDesktop(entries_));
    }
  }
  startEvents();
  notify(changes);
}

X11DisplayServer::~X11DisplayServer() {
  eventThread_.stop();
  {
    std::lock_guard lock(mutex_);
    if (connected() && refreshLocked()) {
      std::vector<DisplayEntry> planned;
      for (const auto& entry : entries_) {
        if (!entry.isVirtual) planned.push_back(entry);
      }
      for (auto& [id, display] : virtuals_) display.shown = false;
      pushLocked(planned);
      Size root;
      const auto floor = x11::crtcExtent(connection_.get(), root_);
      if (floor && fitRoot(planned, *floor, maximum_, &root) == DisplayError::none && root != rootSize_) {
        x11::setScreenSize(connection_.get(), root_, root);
      }
    }
  }
}

bool X11DisplayServer::connected() const { return !gone_ && !connection_.broken(); }

std::vector<DisplayInfo> X11DisplayServer::displays() {
  reconnectIfGone();
  std::lock_guard lock(mutex_);
  if (!connected()) return {};
  return describeDesktop(entries_);
}

std::vector<DisplayMode> X11DisplayServer::modes(DisplayID id) {
  reconnectIfGone();
  std::lock_guard lock(mutex_);
  if (!connected()) return {};
  for (const auto& entry : entries_) {
    if (entry.id == id) return entry.modes;
  }
  return {};
}

std::unique_ptr<VirtualDisplay> X11DisplayServer::createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) {
  reconnectIfGone();
  std::lock_guard lock(mutex_);
  if (!connected() || descriptor.maxPixelsWide == 0 || descriptor.maxPixelsHigh == 0) return nullptr;
  const DisplayID id = nextID_++;
  virtuals_[id].descriptor = descriptor;
  return std::make_unique<VirtualDisplay>(*this, id);
}

Size X11DisplayServer::rootSize() {
  reconnectIfGone();
  std::lock_guard lock(mutex_);
  return connected() ? rootSize_ : Size{};
}

Size X11DisplayServer::maxRootSize() {
  reconnectIfGone();
  std::lock_guard lock(mutex_);
  return connected() ? maximum_ : Size{};
}

DisplayError X11DisplayServer::apply(const ConfigurationChanges& changes) {
  reconnectIfGone();
  std::unique_lock lock(mutex_);
  if (!connected() || !refreshLocked()) return DisplayError::serverUnavailable;
  auto planned = entries_;
  if (const auto error = planChanges(planned, changes); error != DisplayError::none) return error;
  return changeLocked(lock, std::move(planned));
}

DisplayError X11DisplayServer::applyVirtualSettings(DisplayID id, const VirtualDisplaySettings& settings) {
  reconnectIfGone();
  std::unique_lock lock(mutex_);
  if (!connected() || !refreshLocked()) return DisplayError::serverUnavailable;
  const auto display = virtuals_.find(id);
  if (display == virtuals_.end()) return DisplayError::unknownDisplay;
  const auto modes = virtualModes(settings, display->second.descriptor);
  if (modes.empty()) return DisplayError::invalidArgument;
  auto planned = entries_;
  auto entry = std::find_if(planned.begin(), planned.end(), [id](const DisplayEntry& e) { return e.id == id; });
  if (entry == planned.end()) {
    planned.push_back({id, display->second.descriptor.name, {rightOfDesktop(planned), {}}, {}, {}, false, true, 0});
    entry = planned.end() - 1;
  }
  entry->modes = modes;
  entry->mode = modes.front();
  entry->rootRect.size = {modes.front().pixelWidth, modes.front().pixelHeight};
  const bool wasShown = display->second.shown;
  display->second.shown = true;
  const auto error = changeLocked(lock, std::move(planned));
  if (error != DisplayError::none) {
    std::lock_guard relock(mutex_);
    if (auto again = virtuals_.find(id); again != virtuals_.end()) again->second.shown = wasShown;
  }
  return error;
}

void X11DisplayServer::destroyVirtual(DisplayID id) {
  std::unique_lock lock(mutex_);
  const auto display = virtuals_.find(id);
  if (display == virtuals_.end()) return;
  display->second.shown = false;
  if (connected() && refreshLocked()) {
    auto planned = entries_;
    std::erase_if(planned, [id](const DisplayEntry& entry) { return entry.id == id; });
    for (auto& entry : planned) {
      if (entry.mirrorOf == id) entry.mirrorOf = 0;
    }
    // Removing never needs a larger root; a failure here leaves nothing of ours that callers could act on.
    changeLocked(lock, std::move(planned));
    lock.lock();
  }
  virtuals_.erase(id);
}

bool X11DisplayServer::refreshLocked() {
  const auto monitors = x11::readMonitors(connection_.get(), root_);
  const auto size = x11::screenSize(connection_.get(), root_);
  if (!monitors || !size) return false;
  rootSize_ = *size;
  std::vector<DisplayEntry> entries;
  foreignMonitors_.clear();
  for (const auto& monitor : *monitors) {
    auto ours = std::find_if(virtuals_.begin(), virtuals_.end(),
                             [&](const auto& item) { return item.second.monitor.atom == monitor.atom; });
    if (ours != virtuals_.end()) {
      ours->second.monitor.primary = monitor.primary;
      DisplayEntry entry = ours->second.entry;
      entry.rootRect = monitor.rect;
      entry.primary = monitor.primary;
      entries.push_back(entry);
      continue;
    }
    auto [known, added] = foreignIDs_.try_emplace(monitor.name, nextID_);
    if (added) ++nextID_;
    const DisplayMode mode = fixedMode(monitor.rect.size);
    entries.push_back({known->second, monitor.name, monitor.rect, mode, {mode}, monitor.primary, false, 0});
    foreignMonitors_[known->second] = monitor;
  }
  for (const auto& [id, display] : virtuals_) {
    if (display.shown && display.entry.mirrorOf != 0) entries.push_back(display.entry);
  }
  entries_ = std::move(entries);
  return true;
}

DisplayError X11DisplayServer::changeLocked(std::unique_lock<std::mutex>& lock, std::vector<DisplayEntry> planned) {
  const auto floor = x11::crtcExtent(connection_.get(), root_);
  Size root;
  const auto fits = floor ? fitRoot(planned, *floor, maximum_, &root) : DisplayError::serverUnavailable;
  if (fits != DisplayError::none) {
    lock.unlock();
    return fits;
  }
  const auto before = describeDesktop(entries_);
  auto error = pushLocked(planned);
  if (root != rootSize_) {
    const bool resized = x11::setScreenSize(connection_.get(), root_, root);
    if (!resized && error == DisplayError::none) error = DisplayError::unsupported;
  }
  if (!refreshLocked()) error = DisplayError::serverUnavailable;
  const auto after = describeDesktop(entries_);
  lock.unlock();
  notify(diffDesktops(before, after));
  return error;
}

DisplayError X11DisplayServer::pushLocked(const std::vector<DisplayEntry>& planned) {
  for (auto& [id, display] : virtuals_) {
    auto entry = std::find_if(planned.begin(), planned.end(), [id](const DisplayEntry& e) { return e.id == id; });
    const DisplayEntry* wanted = display.shown && entry != planned.end() ? &*entry : nullptr;
    if (const auto error = pushVirtualLocked(display, wanted); error != DisplayError::none) return error;
  }
  const DisplayID main = mainOf(planned);
  return main != mainOf(entries_) ? pushPrimaryLocked(main) : DisplayError::none;
}

DisplayError X11DisplayServer::pushVirtualLocked(Virtual& display, const DisplayEntry* planned) {
  const auto refused = [this] { return connected() ? DisplayError::unsupported : DisplayError::serverUnavailable; };
  const bool wantMonitor = planned && planned->mirrorOf == 0;
  const x11::Monitor old = display.monitor;
  if (wantMonitor && old.atom != XCB_ATOM_NONE && old.rect == planned->rootRect && old.primary == planned->primary) {
    display.entry = *planned;
    return DisplayError::none;
  }
  if (wantMonitor) {
    x11::Monitor monitor;
    monitor.name = ownMonitorName(planned->id, ++display.generation);
    monitor.atom = qv::x11::internAtom(connection_.get(), monitor.name);
    monitor.primary = planned->primary;
    monitor.rect = planned->rootRect;
    if (monitor.atom == XCB_ATOM_NONE || !x11::setMonitor(connection_.get(), root_, monitor)) return refused();
    display.monitor = monitor;
  } else {
    display.monitor = {};
  }
  if (planned) display.entry = *planned;
  if (old.atom != XCB_ATOM_NONE && !x11::deleteMonitor(connection_.get(), root_, old.atom)) return refused();
  return DisplayError::none;
}

// Our own monitors carry their primary flag already; the server clears it on other user monitors but
// not on an output's automatic monitor.
DisplayError X11DisplayServer::pushPrimaryLocked(DisplayID main) {
  for (const auto& [id, monitor] : foreignMonitors_) {
    const bool wanted = id == main;
    if (monitor.primary == wanted) continue;
    bool ok = true;
    if (monitor.automatic) {
      ok = x11::setOutputPrimary(connection_.get(), root_, wanted && !monitor.outputs.empty() ? monitor.outputs.front() : XCB_NONE);
    } else {
      x11::Monitor changed = monitor;
      changed.primary = wanted;
      ok = x11::deleteMonitor(connection_.get(), root_, monitor.atom) && x11::setMonitor(connection_.get(), root_, changed);
    }
    if (!ok) return connected() ? DisplayError::unsupported : DisplayError::serverUnavailable;
  }
  return DisplayError::none;
}

void X11DisplayServer::runEvents() {
  servingEvents = true;
  while (!eventThread_.stopRequested()) {
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(events_.get())) {
      changed |= (event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY;
      std::free(event);
    }
    // The stop shuts the event connection, which is no sign of the server going away.
    if (eventThread_.stopRequested()) return;
    std::unique_lock lock(mutex_);
    if (events_.broken() || connection_.broken()) {
      // The server went away: every display is gone with it.
      gone_ = true;
      const auto before = describeDesktop(entries_);
      entries_.clear();
      lock.unlock();
      notify(diffDesktops(before, {}));
      return;
    }
    if (changed) {
      const auto before = describeDesktop(entries_);
      if (refreshLocked()) {
        const auto after = describeDesktop(entries_);
        lock.unlock();
        notify(diffDesktops(before, after));
      }
    }
    if (lock.owns_lock()) lock.unlock();
    if (qv::x11::waitForEvents(events_.get(), -1)) return;
  }
}

}  // namespace qv::display
