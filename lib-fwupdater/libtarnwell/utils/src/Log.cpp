#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell {

LogManager* LogManager::getInstance() {
    static LogManager* instance_ = new LogManager();
    return instance_;
}

void LogManager::setCallback(LoggerFunction callback) {
    std::shared_ptr<const LoggerFunction> next;
    if (callback) {
        next = std::make_shared<const LoggerFunction>(std::move(callback));
    }
    std::lock_guard<std::mutex> hold(mutex_);
    callback_.swap(next);
}

void LogManager::log(const LogType& type, const std::string& text) {
    std::shared_ptr<const LoggerFunction> callback;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        callback = callback_;
    }
    if (callback) {
        (*callback)(type, text);
    }
}

void LOG(const LogType& type, const std::string& text) {
    LogManager::getInstance()->log(type, text);
}

ScopeTrace::ScopeTrace(const char* name) : name_(name) {
    LOG(LOG_TRACE, std::string(name_) + " : start");
}

ScopeTrace::~ScopeTrace() {
    LOG(LOG_TRACE, std::string(name_) + " : end");
}

void ScopeTrace::line(LogType type, const std::string& text) const {
    LOG(type, std::string(name_) + " : " + text);
}

unsigned short toggleEndianess(unsigned short value) {
    return static_cast<unsigned short>(((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu));
}

unsigned int toggleEndianess(unsigned int value) {
    return ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | ((value >> 24) & 0xFFu);
}

unsigned int toggleEndianess(unsigned char* bytes) {
    return static_cast<unsigned int>(bytes[0]) | (static_cast<unsigned int>(bytes[1]) << 8) |
           (static_cast<unsigned int>(bytes[2]) << 16);
}

}  // namespace kavro::tarnwell
