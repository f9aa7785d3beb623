// The bus topics of the push messages, each text spelled here only: the
// message classes answer Topic() with them, and the proxies, stand-ins and
// services subscribe and publish with them.
// The identity topics here are the notifications the push service forwards.
#pragma once

namespace kavro::topics::push {

inline constexpr char kMediaSync[] = "kavro/pushnotification/command/media_sync";
inline constexpr char kHandled[] = "kavro/pushnotification/command/handled";
inline constexpr char kIdentityKavroplusWelcomeNotification[] = "kavro/identity/command/kavroplusWelcomeNotification";
inline constexpr char kIdentityKavroplusExpiresNDaysNotification[] =
    "kavro/identity/command/kavroplusExpiresNDaysNotification";
inline constexpr char kIdentityKavroplusExpiringCCNotification[] =
    "kavro/identity/command/kavroplusExpiringCCNotification";
inline constexpr char kIdentityKavroplusSuspendedNotification[] =
    "kavro/identity/command/kavroplusSuspendedNotification";
inline constexpr char kIdentityKavroplusUserCancel[] = "kavro/identity/command/kavroplusUserCancel";
inline constexpr char kIdentityKavroplusEndSubscription[] = "kavro/identity/command/kavroplusEndSubscription";
inline constexpr char kIdentityKavroplusResubscribe[] = "kavro/identity/command/kavroplusResubscribe";
inline constexpr char kIdentityKavroplusUndoCancel[] = "kavro/identity/command/kavroplusUndoCancel";
inline constexpr char kQuit[] = "kavro/pushnotification/command/quit";
inline constexpr char kReady[] = "kavro/pushnotification/command/ready";

}  // namespace kavro::topics::push
