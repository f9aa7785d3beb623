#include "kavro/titles/SXMediaPlayerTitleGeneratorManager.h"

#include "kavro/render/SXMediaPlayerSolidColorGeneratorManager.h"

SXMediaPlayerError::Type SXMediaPlayerTitleGeneratorManager::GetImagesSync(
    SXMediaPlayerPlayListRenderInfoVisualSync* record) {
    if (!IsValid())
        return SXMediaPlayerError::ERROR_INVALID_OBJECT;
    return SXMediaPlayerSolidColorGeneratorManager::FillSyncNodesClear<
        SXMediaPlayerPlayListRenderInfoVisualNodeTitleSync>(renderer_, record);
}
