#pragma once
// An error reported by the cryptography library (OpenSSL), passed on to the caller unchanged in meaning.

#include <stdexcept>
#include <string>

class KZSecureLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;

  // Throws with `operation` and the text of the library's most recent error, and clears its error queue.
  [[noreturn]] static void raise(const char* operation);
};
