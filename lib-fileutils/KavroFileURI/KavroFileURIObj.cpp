/*
 * Gives the base class of file locations neutral answers, such as empty strings and null pointers,
 * and sends its static factory functions to the Linux class. Code that wants a working location
 * goes through a factory; a directly constructed base object ignores its arguments and has an
 * empty path, which callers can treat as no location.
 */
#include "kavro/fileutils/KavroFileURIObj.h"

#include "kavro/fileutils/KavroFileURI_LinuxObj.h"

KavroFileURIObj::KavroFileURIObj(const std::string&, std::shared_ptr<KavroFileURIObj>) {}

KavroFileURIObj::KavroFileURIObj(const void*, unsigned long, bool*) {}

std::shared_ptr<KavroFileURIObj> KavroFileURIObj::OwningDocument() const {
    return nullptr;
}

void* KavroFileURIObj::EncodeURI(unsigned long* length) const {
    // The length is cleared so that it agrees with the null result; it may be null when the caller
    // does not want it.
    if (length != nullptr) {
        *length = 0;
    }
    return nullptr;
}

std::shared_ptr<KavroFileURIObj> KavroFileURIObj::KavroFileURIByDeletingFileExtension() const {
    return nullptr;
}
std::shared_ptr<KavroFileURIObj> KavroFileURIObj::KavroFileURIByDeletingLastPathComponent() const {
    return nullptr;
}
std::shared_ptr<KavroFileURIObj> KavroFileURIObj::KavroFileURIByAppendingFileExtension(const std::string&) const {
    return nullptr;
}
std::shared_ptr<KavroFileURIObj> KavroFileURIObj::KavroFileURIByAppendingPathComponent(const std::string&) const {
    return nullptr;
}
std::string KavroFileURIObj::Path() const {
    return std::string();
}
std::string KavroFileURIObj::URLString() const {
    return std::string();
}
std::string KavroFileURIObj::FileExtension() const {
    return std::string();
}
std::string KavroFileURIObj::LastPathComponent() const {
    return std::string();
}
// Succeeds without acquiring anything, so EndAccessing has nothing to release.
bool KavroFileURIObj::StartAccessing() {
    return true;
}
void KavroFileURIObj::EndAccessing() {}

std::shared_ptr<KavroFileURIObj> KavroFileURIObj::CreateKavroFileURI() {
    // The null URL makes a location that names no item.
    return KavroFileURI_LinuxObj::CreateKavroFileURI(KavroFileURLRef(), nullptr);
}

std::shared_ptr<KavroFileURIObj> KavroFileURIObj::CreateKavroFileURI(const std::string& path,
                                                                     std::shared_ptr<KavroFileURIObj> owningDocument) {
    return KavroFileURI_LinuxObj::CreateKavroFileURI(KavroFileURL::FileURLWithPath(path), std::move(owningDocument));
}

std::shared_ptr<KavroFileURIObj> KavroFileURIObj::CreateKavroFileURI(const void* bytes, unsigned long length,
                                                                     bool* stale,
                                                                     std::shared_ptr<KavroFileURIObj> owningDocument) {
    // The Linux overload takes the owning document before the stale flag, the reverse of this one.
    return KavroFileURI_LinuxObj::CreateKavroFileURI(bytes, length, std::move(owningDocument), stale);
}
