#include "Codec.h"

#include <cstdlib>

namespace kavro::mcsdk {

AVCodecContext* OpenDecoder(AVCodecID id, bool threads) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) {
        return nullptr;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) {
        return nullptr;
    }
    if (threads) {
        const char* env = std::getenv("KAVRO_MC_THREADS");
        ctx->thread_count = env ? std::atoi(env) : 0;
        ctx->thread_type = FF_THREAD_FRAME;
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
    }
    return ctx;
}

}  // namespace kavro::mcsdk
