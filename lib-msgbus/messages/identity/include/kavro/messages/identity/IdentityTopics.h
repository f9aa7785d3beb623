// The bus topics of the identity messages, each text spelled here only: the
// message classes answer Topic() with them, and the proxies, stand-ins and
// services subscribe and publish with them.
#pragma once

namespace kavro::topics::identity {

inline constexpr char kCreateUserCommand[] = "kavro/identity/command/createUser";
inline constexpr char kCreateUserStatus[] = "kavro/identity/status/createUser";
inline constexpr char kSetExternalCredentials[] = "kavro/identity/command/setExternalCredentials";
inline constexpr char kClearExternalCredentials[] = "kavro/identity/command/clearExternalCredentials";
inline constexpr char kAuthentication[] = "kavro/identity/status/authentication";
inline constexpr char kLogin[] = "kavro/identity/command/login";
inline constexpr char kRefreshToken[] = "kavro/identity/command/refreshToken";
inline constexpr char kIsCredentialsStored[] = "kavro/identity/status/isCredentialsStored";
inline constexpr char kLogout[] = "kavro/identity/command/logout";
inline constexpr char kSocialLink[] = "kavro/identity/status/socialLink";

}  // namespace kavro::topics::identity
