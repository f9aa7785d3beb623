// The user name and password a bus client gives the local broker, and the
// file that holds them.
//
// The broker the host starts lets in only the clients that name the user and
// password made for that run; the host keeps them in a file of the user's
// private runtime folder and names the file in the environment variable
// KAVRO_BUS_CREDENTIALS, which every process it starts inherits. Every
// PVMsgBus session reads that file when it connects (a session without the
// variable connects anonymously, as to a broker that asks for nothing). A
// user who runs a broker of their own names its credentials file the same
// way.
//
// The file is text, one "key=value" per line: "username=<name>" and
// "password=<password>" (the value runs to the end of the line); empty
// lines and lines starting with '#' are skipped. It is read only when it is
// a regular file that only its owner may read or write.
//
// Plain functions: no state, usable from any thread (the environment is
// read, never written).
#pragma once

#include <string>

#include "kavro/msgbus/MsgBusResult.h"

namespace PVMessageBus {

extern const char* const kBusCredentialsVariable;  // "KAVRO_BUS_CREDENTIALS"

struct BusCredentials {
    std::string userName;
    std::string password;
};

// Returns: the file the environment names ("" when the variable is unset or
// empty).
std::string BusCredentialsFile();
// Reads a credentials file. Returns: kMsgBusSuccess with *out filled, or
// kMsgBusFailure when it cannot be read, is no regular file, may be read or
// written by others than its owner, is larger than 4 KiB, or names no user
// (the password may be empty).
int ReadBusCredentials(const std::string& path, BusCredentials* out);
// Writes the file whole (a temporary file of mode 0600, then a rename).
// Returns: kMsgBusSuccess or kMsgBusFailure.
int WriteBusCredentials(const std::string& path, const BusCredentials& credentials);
// Returns: a fresh random user name ("kavro-" and 16 hex digits) and
// password (64 hex digits); both empty when the system has no randomness to
// give.
BusCredentials MakeBusCredentials();

}  // namespace PVMessageBus
