#pragma once
// Typed user-defaults store: one JSON file per domain under $XDG_CONFIG_HOME/quorvastine/<domain>.json.
// Keys are used verbatim. Writes replace the file atomically; every member is safe to call from any thread.
// The folder is created 0700 and the file 0600; a folder owned by another user is not written to.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qv::defaults {

struct Value;
using Bytes = std::vector<std::uint8_t>;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

// A stored value: Boolean, integer, real number, string, data, array or dictionary.
struct Value {
  using Storage = std::variant<bool, std::int64_t, double, std::string, Bytes, Array, Dictionary>;
  Storage storage;

  Value(bool b) : storage(b) {}
  Value(int i) : storage(std::int64_t{i}) {}
  Value(std::int64_t i) : storage(i) {}
  Value(double d) : storage(d) {}
  Value(const char* s) : storage(std::string(s)) {}
  Value(std::string s) : storage(std::move(s)) {}
  Value(Bytes b) : storage(std::move(b)) {}
  Value(Array a) : storage(std::move(a)) {}
  Value(Dictionary d) : storage(std::move(d)) {}

  bool operator==(const Value&) const = default;
};

class Domain {
 public:
  // The folder that holds the domain files: $XDG_CONFIG_HOME/quorvastine (default ~/.config/quorvastine,
  // the home folder taken from the password database when HOME is unset). Throws when there is no home.
  static std::filesystem::path defaultFolder();
  // The sender's standard defaults ("com.quorvastine.sender"), shared process-wide.
  static Domain& standard();

  // `name` becomes the file name; one with "/" or that is "", "." or ".." throws std::invalid_argument.
  explicit Domain(std::string name, std::filesystem::path folder = defaultFolder());

  const std::string& name() const { return name_; }
  std::filesystem::path path() const;

  bool contains(const std::string& key) const;
  std::optional<Value> value(const std::string& key) const;

  // Strict reads: a value of another kind reads as absent.
  std::optional<std::string> string(const std::string& key) const;
  std::optional<bool> boolean(const std::string& key) const;
  std::optional<std::int64_t> integer(const std::string& key) const;  // an integral real counts
  std::optional<double> number(const std::string& key) const;         // integer or real
  std::optional<Bytes> data(const std::string& key) const;
  std::optional<Array> array(const std::string& key) const;
  std::optional<Dictionary> dictionary(const std::string& key) const;

  // Converting Boolean read of a present value: a Boolean as is; a number is true when not zero; a string
  // is true when it is "yes" or "true" in any case, or a non-zero decimal integer, and false otherwise
  // ("NO", "0", "abc"); data, arrays and dictionaries are false. Only an absent key gives `fallback`.
  bool boolValue(const std::string& key, bool fallback = false) const;

  // Writes take effect in memory at once and reach the file before the call returns.
  // Returns false (and logs) when the file could not be written; the in-memory value stays set.
  // A value JSON cannot hold (a real that is not finite, text that is not UTF-8) is refused: set() logs,
  // returns false and changes nothing.
  bool set(const std::string& key, Value value);
  bool remove(const std::string& key);

  // Keys that begin with `prefix`, sorted.
  std::vector<std::string> keys(const std::string& prefix = "") const;

  // Re-reads the file (another process may have written it). A file that cannot be parsed reads as empty
  // and is logged; before the next write it is renamed "<file>.unreadable-<UTC time>", so it is kept.
  void reload();

 private:
  bool save();        // caller holds mutex_
  void setAsideUnreadableFile();  // caller holds mutex_
  void load();        // caller holds mutex_

  std::string name_;
  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  Dictionary values_;
  bool unreadableOnDisk_ = false;  // the file failed to parse and has not been set aside yet
};

}  // namespace qv::defaults
