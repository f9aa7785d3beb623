// The share providers' installation values: addresses, client ids, secrets
// and the API key. They are configuration, never part of the program: each
// is read from its environment variable at the moment it is needed, and an
// unset variable reads as an empty text. None of them is ever logged.
//
//   KAVRO_SHARE_YOUTUBE_CLIENT_ID       the video site's OAuth2 client id
//   KAVRO_SHARE_YOUTUBE_CLIENT_SECRET   its client secret
//   KAVRO_SHARE_YOUTUBE_API_KEY         its API key
//   KAVRO_SHARE_YOUTUBE_TOKEN_URL       its token address (".../o/oauth2/token")
//   KAVRO_SHARE_YOUTUBE_CHANNELS_URL    its channel-status address (".../youtube/v3/channels")
//   KAVRO_SHARE_YOUTUBE_REDIRECT_URL    the redirect address registered with it
//   KAVRO_SHARE_FACEBOOK_APP_ID         the social network's app id
//   KAVRO_SHARE_FACEBOOK_APP_SECRET     its app secret
#pragma once

#include <string>

namespace ShareProviderConfiguration {

std::string YouTubeClientId();
std::string YouTubeClientSecret();
std::string YouTubeApiKey();
std::string YouTubeTokenUrl();
std::string YouTubeChannelsUrl();
std::string YouTubeRedirectUrl();
std::string FacebookAppId();
std::string FacebookAppSecret();

}  // namespace ShareProviderConfiguration
