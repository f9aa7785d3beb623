// A file or folder location, in path and URL forms, with an optional owning
// document (the location relative to which it was granted) and an opaque
// byte form (a bookmark) that survives a restart and can cross the bus.
//
// Locations are always handled through std::shared_ptr; the factory
// functions create them. The base class holds no location: its operations
// give empty results. The platform form is KavroFileURI_LinuxObj.
#pragma once

#include <memory>
#include <string>

class KavroFileURIObj;
using KavroFileURIRef = std::shared_ptr<KavroFileURIObj>;

class KavroFileURIObj {
public:
    KavroFileURIObj() = default;
    KavroFileURIObj(const std::string& path, std::shared_ptr<KavroFileURIObj> owningDocument);
    KavroFileURIObj(const void* bytes, unsigned long length, bool* stale);
    virtual ~KavroFileURIObj() = default;

    KavroFileURIObj(const KavroFileURIObj&) = delete;
    KavroFileURIObj& operator=(const KavroFileURIObj&) = delete;

    virtual std::shared_ptr<KavroFileURIObj> OwningDocument() const;
    // The bookmark bytes, allocated with malloc (the caller frees them with
    // free), and their length; null and length 0 when none can be made.
    virtual void* EncodeURI(unsigned long* length) const;
    virtual std::shared_ptr<KavroFileURIObj> KavroFileURIByDeletingFileExtension() const;
    virtual std::shared_ptr<KavroFileURIObj> KavroFileURIByDeletingLastPathComponent() const;
    virtual std::shared_ptr<KavroFileURIObj> KavroFileURIByAppendingFileExtension(const std::string& extension) const;
    virtual std::shared_ptr<KavroFileURIObj> KavroFileURIByAppendingPathComponent(const std::string& name) const;
    virtual std::string Path() const;
    virtual std::string URLString() const;
    virtual std::string FileExtension() const;
    virtual std::string LastPathComponent() const;
    virtual bool StartAccessing();
    virtual void EndAccessing();

    // A location with no URL.
    static std::shared_ptr<KavroFileURIObj> CreateKavroFileURI();
    // The location of a file-system path (UTF-8).
    static std::shared_ptr<KavroFileURIObj> CreateKavroFileURI(const std::string& path,
                                                               std::shared_ptr<KavroFileURIObj> owningDocument);
    // A location decoded from bookmark bytes; `stale` (may be null) tells
    // whether the bookmark should be made again.
    static std::shared_ptr<KavroFileURIObj> CreateKavroFileURI(const void* bytes, unsigned long length, bool* stale,
                                                               std::shared_ptr<KavroFileURIObj> owningDocument);
};
