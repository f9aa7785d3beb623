// The base of what one editor hands another through the clipboard: a
// persistent object (it writes itself into the serialization tree and so
// into JSON) that adds nothing of its own. The one concrete kind carries
// timeline entries (SXMediaPlayerClipboardRepresentationPlayListEntry).
#pragma once

#include "kavro/playlist/SXMediaPlayerSerializable.h"

class SXMediaPlayerClipboardRepresentation : public SXMediaPlayerSerializable {};
