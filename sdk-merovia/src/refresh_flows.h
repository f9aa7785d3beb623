// The two built-in ways of getting a fresh access token, used by the request
// core when a request is answered 401 or 403. Both send their one request
// with retry not allowed: a refresh never refreshes again.
#pragma once

#include <string>

#include "kavro/merovia/pvsdk_merovia.h"

namespace merovia {

// The refresh-token flow: POST "<base>/v1/oauth2/token" with the client and
// the refresh token. Returns: 0 with the new tokens and "expires_in" (0 when
// absent); the request's code; -1 for a reply without both tokens.
int refreshTokenFlow(pvsdk_merovia_settings* settings, const std::string& baseurl, const std::string& clientId,
                     const std::string& clientSecret, const std::string& refreshToken, std::string& accessToken,
                     std::string& newRefreshToken, long& expiresIn);

// Device authentication: GET "<base>/devices/<device id>/user" with the
// device token. Returns: 0 with the access token; the request's code; -1 for
// a reply without one.
int deviceAuthentication(pvsdk_merovia_settings* settings, const std::string& baseurl, const std::string& deviceId,
                         const std::string& deviceToken, std::string& accessToken);

}  // namespace merovia
