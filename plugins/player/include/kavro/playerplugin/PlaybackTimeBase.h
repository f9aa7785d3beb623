// The time base the player's playlists play at. The facade's playback and
// frame-extraction playlists and the thumbnail players (the filmstrip, the
// photo preview) all take it from here, so that a frame index names the same
// source frame on the screen, in a thumbnail and in what the page derives
// from it (the play head's position, a photo grab, a Spotmark).
#pragma once

class SXMediaPlayerPlayList;

// The engine suggests a standard rate: a clip of 30 frames a second would
// play at 30000/1001, each played frame showing the source frame its time
// rounds up to, so that index i shows frame i + 1 and one source frame is
// never reached. When the playlist's video clips share one time base within
// half a per cent of the suggested rate and scale, that time base replaces
// them, and every index shows its own frame. Other suggestions (no video
// clip, clips of different time bases, a rate chosen well apart from the
// clips', such as half the frames of a large fast clip) stay.
// `changed` (the engine's answer whether the suggestion differs from the
// playlist) is then told again for the suggestion of width x height at the
// new time base, as the engine tells it.
// Returns: true when rate and scale were replaced.
bool FitToClipTimeBase(SXMediaPlayerPlayList* playList, unsigned int width, unsigned int height, unsigned int* rate,
                       unsigned int* scale, bool* changed);
