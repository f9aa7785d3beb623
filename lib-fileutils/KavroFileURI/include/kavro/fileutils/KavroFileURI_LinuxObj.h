// The Linux form of a location: a file URL, the bookmark bytes it was
// decoded from (if any) and its owning document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/fileutils/KavroFileURL.h"

class KavroFileURI_LinuxObj : public KavroFileURIObj {
public:
    KavroFileURI_LinuxObj(KavroFileURLRef url, std::shared_ptr<KavroFileURIObj> owningDocument);
    // Decodes a bookmark (see KavroBookmark.h).
    KavroFileURI_LinuxObj(const void* bytes, unsigned long length, std::shared_ptr<KavroFileURIObj> owningDocument,
                          bool* stale);

    std::shared_ptr<KavroFileURIObj> OwningDocument() const override;
    void* EncodeURI(unsigned long* length) const override;
    std::shared_ptr<KavroFileURIObj> KavroFileURIByDeletingFileExtension() const override;
    std::shared_ptr<KavroFileURIObj> KavroFileURIByDeletingLastPathComponent() const override;
    std::shared_ptr<KavroFileURIObj> KavroFileURIByAppendingFileExtension(const std::string& extension) const override;
    std::shared_ptr<KavroFileURIObj> KavroFileURIByAppendingPathComponent(const std::string& name) const override;
    std::string Path() const override;
    std::string URLString() const override;
    std::string FileExtension() const override;
    std::string LastPathComponent() const override;
    // Access to a location needs no grant on Linux: always true.
    bool StartAccessing() override;
    void EndAccessing() override;

    // Decodes the stored bookmark again and replaces the URL with the result
    // (also when there is none). True when the location now has a URL.
    virtual bool RetryDecodeURI(bool* stale);

    // The URL of the location (null when it has none).
    KavroFileURLRef URL() const;

    static std::shared_ptr<KavroFileURIObj> CreateKavroFileURI(KavroFileURLRef url,
                                                               std::shared_ptr<KavroFileURIObj> owningDocument);
    static std::shared_ptr<KavroFileURIObj> CreateKavroFileURI(const void* bytes, unsigned long length,
                                                               std::shared_ptr<KavroFileURIObj> owningDocument,
                                                               bool* stale);

private:
    KavroFileURLRef resolve(bool* stale) const;
    std::shared_ptr<KavroFileURIObj> derived(KavroFileURLRef url) const;

    KavroFileURLRef url_;  // read and replaced atomically (RetryDecodeURI)
    std::vector<uint8_t> bookmark_;
    std::shared_ptr<KavroFileURIObj> owningDocument_;
};
