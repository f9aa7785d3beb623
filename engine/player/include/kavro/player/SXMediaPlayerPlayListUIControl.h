// A control of the host's user interface that follows a player: a
// transport button or a scrub bar. The player attaches each control it is
// given and tells it the play state whenever the playlist or the speed
// changes. No control is built into the engine; hosts implement this.
//
// Threading: the player calls a control with its UI-control lock held, from
// whichever thread changed the state.
#pragma once

class SXMediaPlayer;

class SXMediaPlayerPlayListUIControl {
public:
    // Play states handed to SetPlayState.
    enum PlayState : int { PLAYSTATE_STOPPED = 0, PLAYSTATE_REVERSE = 1, PLAYSTATE_FORWARD = 2 };

    virtual ~SXMediaPlayerPlayListUIControl() = default;
    // The player's play state: 0 stopped, 1 reverse, 2 forward.
    virtual void SetPlayState(int state) = 0;
    // The player the control follows (lent), or null when it is detached.
    virtual void AttachToPlayer(SXMediaPlayer* player) = 0;
};
