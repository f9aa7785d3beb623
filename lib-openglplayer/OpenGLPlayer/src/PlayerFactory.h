// The Create steps shared by every player kind: construct with the OS record
// and a protected record (released in every case; the window keeps its own
// reference to the pixel format), then keep the player only when it is valid.
#pragma once

#include "kavro/openglplayer/OpenGLWindow.h"

template <class Player, class Os, class... Rest>
Player* createPlayer(OpenGLPlayerOSInitArgsProtected* prot, Os* os, Rest... rest) {
    if (!prot)
        return nullptr;
    auto* player = new Player(os, prot, rest...);
    OpenGLWindow::releaseProtectedOSInitArgs(prot);
    if (player->isValid())
        return player;
    delete player;
    return nullptr;
}
