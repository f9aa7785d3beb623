// Reading the share providers' answers (response bodies of any form, never
// trusted): the device-login and polling answers passed on to the page, the
// code exchange's tokens and the channel status.
#pragma once

#include <string>

namespace ShareProviderAnswers {

// When the body is a JSON object: that object with "dest" added, printed
// compactly, in out. Returns: whether the body was a JSON object.
bool WithDestination(const std::string& body, const std::string& dest, std::string& out);
// When the body is a JSON object: its "access_token" and "refresh_token"
// (strings; empty when missing or of another type). Returns: whether the
// body was a JSON object.
bool ReadTokens(const std::string& body, std::string& accessToken, std::string& refreshToken);
// The channel status: false only when the body is a JSON object whose
// "items" array has, as its last element with a boolean "isLinked" in its
// "status" object, one that says false.
bool ChannelLinked(const std::string& body);

}  // namespace ShareProviderAnswers
