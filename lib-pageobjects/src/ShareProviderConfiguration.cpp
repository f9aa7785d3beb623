#include "kavro/proxies/qt/ShareProviderConfiguration.h"

#include <cstdlib>

namespace {

std::string valueOf(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

namespace ShareProviderConfiguration {

std::string YouTubeClientId() { return valueOf("KAVRO_SHARE_YOUTUBE_CLIENT_ID"); }
std::string YouTubeClientSecret() { return valueOf("KAVRO_SHARE_YOUTUBE_CLIENT_SECRET"); }
std::string YouTubeApiKey() { return valueOf("KAVRO_SHARE_YOUTUBE_API_KEY"); }
std::string YouTubeTokenUrl() { return valueOf("KAVRO_SHARE_YOUTUBE_TOKEN_URL"); }
std::string YouTubeChannelsUrl() { return valueOf("KAVRO_SHARE_YOUTUBE_CHANNELS_URL"); }
std::string YouTubeRedirectUrl() { return valueOf("KAVRO_SHARE_YOUTUBE_REDIRECT_URL"); }
std::string FacebookAppId() { return valueOf("KAVRO_SHARE_FACEBOOK_APP_ID"); }
std::string FacebookAppSecret() { return valueOf("KAVRO_SHARE_FACEBOOK_APP_SECRET"); }

}  // namespace ShareProviderConfiguration
