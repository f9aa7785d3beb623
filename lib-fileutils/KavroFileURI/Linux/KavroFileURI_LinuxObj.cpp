/*
 * Holds a file location as an optional URL plus the bookmark bytes it may have come from. Decoding
 * runs through resolve(), used by both the bytes constructor and RetryDecodeURI(); encoding goes
 * from the current URL to malloc'd bytes. Path queries and derived locations take one snapshot
 * through URL() and work on that, so a retry on another thread can't change the answer halfway.
 * Having no URL is a normal state: queries then give empty strings, and derived locations have no
 * URL either.
 */
#include "kavro/fileutils/KavroFileURI_LinuxObj.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "Linux/KavroBookmark.h"
#include "kavro/compat/Folders.h"

namespace {

// The folder a bookmark is made relative to, for an owning document.
std::string relativeBase(const std::shared_ptr<KavroFileURIObj>& owner) {
    // A null owner, or one of another class, makes the cast give null and the base empty. A folder
    // owner is its own base; a file owner gives its parent, so /p/doc.x gives /p.
    auto* doc = dynamic_cast<KavroFileURI_LinuxObj*>(owner.get());
    KavroFileURLRef url = doc != nullptr ? doc->URL() : nullptr;
    if (!url) {
        return std::string();
    }
    return url->IsDirectory() ? url->Path() : url->URLByDeletingLastPathComponent()->Path();
}

}  // namespace

KavroFileURI_LinuxObj::KavroFileURI_LinuxObj(KavroFileURLRef url, std::shared_ptr<KavroFileURIObj> owningDocument)
    : url_(std::move(url)), owningDocument_(std::move(owningDocument)) {}

KavroFileURI_LinuxObj::KavroFileURI_LinuxObj(const void* bytes, unsigned long length,
                                             std::shared_ptr<KavroFileURIObj> owningDocument, bool* stale)
    : owningDocument_(std::move(owningDocument)) {
    if (bytes != nullptr && length > 0) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        bookmark_.assign(p, p + length);
    }
    // Must come after the bytes are stored, since resolve() reads bookmark_ as well as
    // owningDocument_. Null or zero-length input leaves bookmark_ empty and still goes through
    // here, so `stale` gets written.
    url_ = resolve(stale);
}

KavroFileURLRef KavroFileURI_LinuxObj::resolve(bool* stale) const {
    bool isStale = false;
    // As with security-scoped bookmarks, the owning document only takes part
    // in resolving for a sandboxed process.
    const std::string base = kavro::compat::IsSandboxed() ? relativeBase(owningDocument_) : std::string();
    KavroFileURLRef url = KavroBookmark::Resolve(bookmark_.data(), bookmark_.size(), base, &isStale);
    // A stale result that is just the root counts as no location. The flag is cleared with it, so
    // the caller isn't told to remake a bookmark that has no URL.
    if (isStale && url && strcasecmp(url->AbsoluteString().c_str(), "file:///") == 0) {
        url = nullptr;
        isStale = false;
    }
    if (stale != nullptr) {
        *stale = isStale;
    }
    return url;
}

bool KavroFileURI_LinuxObj::RetryDecodeURI(bool* stale) {
    KavroFileURLRef url = resolve(stale);
    const bool present = url != nullptr;
    // Stored even when null, so a failed retry drops the earlier URL. The return value comes from
    // the local copy and so describes this decode, even if another retry stores its result
    // meanwhile.
    std::atomic_store(&url_, url);
    return present;
}

KavroFileURLRef KavroFileURI_LinuxObj::URL() const {
    return std::atomic_load(&url_);
}

std::shared_ptr<KavroFileURIObj> KavroFileURI_LinuxObj::OwningDocument() const {
    return owningDocument_;
}

void* KavroFileURI_LinuxObj::EncodeURI(unsigned long* length) const {
    // Zeroed first so that each early null return below already reports length 0.
    if (length != nullptr) {
        *length = 0;
    }
    KavroFileURLRef url = URL();
    if (!url) {
        return nullptr;
    }
    // The owner's base goes in whether or not the process is sandboxed; the sandbox check happens
    // only when resolving.
    const std::vector<uint8_t> bytes = KavroBookmark::Make(url->Path(), relativeBase(owningDocument_));
    if (bytes.empty()) {
        return nullptr;
    }
    void* out = std::malloc(bytes.size());
    if (out == nullptr) {
        return nullptr;
    }
    std::memcpy(out, bytes.data(), bytes.size());
    if (length != nullptr) {
        *length = bytes.size();
    }
    return out;
}

std::shared_ptr<KavroFileURIObj> KavroFileURI_LinuxObj::derived(KavroFileURLRef url) const {
    // The owner is not carried over: a derived location starts with none.
    return CreateKavroFileURI(std::move(url), nullptr);
}

std::shared_ptr<KavroFileURIObj> KavroFileURI_LinuxObj::KavroFileURIByDeletingFileExtension() const {
    KavroFileURLRef url = URL();
    return derived(url ? url->URLByDeletingPathExtension() : nullptr);
}

std::shared_ptr<KavroFileURIObj> KavroFileURI_LinuxObj::KavroFileURIByDeletingLastPathComponent() const {
    KavroFileURLRef url = URL();
    return derived(url ? url->URLByDeletingLastPathComponent() : nullptr);
}

std::shared_ptr<KavroFileURIObj> KavroFileURI_LinuxObj::KavroFileURIByAppendingFileExtension(
    const std::string& extension) const {
    KavroFileURLRef url = URL();
    return derived(url ? url->URLByAppendingPathExtension(extension) : nullptr);
}

std::shared_ptr<KavroFileURIObj> KavroFileURI_LinuxObj::KavroFileURIByAppendingPathComponent(
    const std::string& name) const {
    KavroFileURLRef url = URL();
    return derived(url ? url->URLByAppendingPathComponent(name) : nullptr);
}

std::string KavroFileURI_LinuxObj::Path() const {
    KavroFileURLRef url = URL();
    return url ? url->Path() : std::string();
}

std::string KavroFileURI_LinuxObj::URLString() const {
    KavroFileURLRef url = URL();
    return url ? url->AbsoluteString() : std::string();
}

std::string KavroFileURI_LinuxObj::FileExtension() const {
    KavroFileURLRef url = URL();
    return url ? url->PathExtension() : std::string();
}

std::string KavroFileURI_LinuxObj::LastPathComponent() const {
    KavroFileURLRef url = URL();
    return url ? url->LastPathComponent() : std::string();
}

bool KavroFileURI_LinuxObj::StartAccessing() {
    return true;
}

void KavroFileURI_LinuxObj::EndAccessing() {}

std::shared_ptr<KavroFileURIObj> KavroFileURI_LinuxObj::CreateKavroFileURI(
    KavroFileURLRef url, std::shared_ptr<KavroFileURIObj> owningDocument) {
    return std::make_shared<KavroFileURI_LinuxObj>(std::move(url), std::move(owningDocument));
}

std::shared_ptr<KavroFileURIObj> KavroFileURI_LinuxObj::CreateKavroFileURI(
    const void* bytes, unsigned long length, std::shared_ptr<KavroFileURIObj> owningDocument, bool* stale) {
    return std::make_shared<KavroFileURI_LinuxObj>(bytes, length, std::move(owningDocument), stale);
}
