#include "sender/link/secure/secure_library_error.h"

#include <openssl/err.h>

void KZSecureLibraryError::raise(const char* operation) {
  std::string text = operation;
  const unsigned long code = ERR_get_error();
  if (code != 0) {
    char reason[256];
    ERR_error_string_n(code, reason, sizeof reason);
    text += ": ";
    text += reason;
  }
  ERR_clear_error();
  throw KZSecureLibraryError(text);
}
