#pragma once
// Which session an automation action aims at, the receivers offered to automation (one per session, named
// by the session's id) and the status line the actions answer with. Main thread.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class KXDisplaySenderService;
class KXDisplaySenderSession;

// The one error the automation actions raise; what() is the fixed English message.
class KZShortcutError : public std::runtime_error {
 public:
  enum class Case { noIMac, unknownIMac, notConnected, couldNotConnect, ownDesktopUnsupported };

  explicit KZShortcutError(Case which);
  Case which() const { return which_; }
  static const char* message(Case which);

 private:
  Case which_;
};

struct KZIMacEntity {
  std::string id;  // the session's id, upper-case, with hyphens, without braces
  std::string name;
  bool operator==(const KZIMacEntity&) const = default;
};

class KZShortcutTargets {
 public:
  KZShortcutTargets() = delete;

  static std::string entityID(const KXDisplaySenderSession& session);
  static std::vector<KZIMacEntity> entities(const KXDisplaySenderService& service);
  // The entities whose id is one of `ids`, in session order, each once.
  static std::vector<KZIMacEntity> entities(const KXDisplaySenderService& service, const std::vector<std::string>& ids);
  static std::string name(const KXDisplaySenderService& service, const KXDisplaySenderSession& session);
  // The session an entity id names (exact match); without one, the first connected session, else the
  // first. Throws KZShortcutError (noIMac, unknownIMac).
  static KXDisplaySenderSession& session(const KXDisplaySenderService& service, const std::optional<std::string>& id);
  static std::string statusLine(const KXDisplaySenderService& service, const KXDisplaySenderSession& session);
};
