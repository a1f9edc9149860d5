#pragma once
// This launch's own pairing PIN: six decimal digits drawn uniformly from the system's secure random
// source. Never stored, never logged.

#include <string>

// A uniformly random PIN from "000000" to "999999"; throws std::runtime_error when no random bytes come.
std::string kxDrawPairingPIN();
// "012 345" for six digits (other characters dropped); any other text unchanged.
std::string kxFormatPairingPIN(const std::string& pin);
