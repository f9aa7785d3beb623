// Logs a plain libmosquitto session of a test in as busLogin()'s user, the
// one a plain-TCP MosquittoBroker lets in. For targets that link libmosquitto.
#pragma once

#include <mosquitto.h>

#include "kavro/testing/Support.h"

namespace kavro::testing {

// Call before the session connects. Returns: whether libmosquitto took them.
inline bool logIn(mosquitto* session) {
    const BusLogin& login = busLogin();
    return mosquitto_username_pw_set(session, login.userName.c_str(), login.password.c_str()) == MOSQ_ERR_SUCCESS;
}

}  // namespace kavro::testing
