/*
 * Tests locations, file URLs and bookmarks through their public factories, using real files in
 * temporary folders. The first group covers path parsing, derived locations, empty locations and
 * the URL text form. The bookmark group encodes a location with bookmarkOf(), changes the disk,
 * and decodes the bytes again to see which URL and stale flag come back. The tests often preset
 * the stale flag to true, so that a false result proves the decoder wrote it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Linux/KavroBookmark.h"
#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/fileutils/KavroFileURI_LinuxObj.h"
#include "kavro/testing/Support.h"

using namespace kavro::testing;

namespace {

// The bookmark bytes of a location, freed with free().
std::string bookmarkOf(const KavroFileURIRef& loc) {
    // A nonzero start value, so the check below proves that EncodeURI() resets the length when it
    // returns null.
    unsigned long length = 99;
    void* bytes = loc->EncodeURI(&length);
    std::string out;
    if (bytes != nullptr) {
        out.assign(static_cast<const char*>(bytes), length);
    } else {
        EXPECT_EQ(length, 0u);
    }
    // EncodeURI() hands over malloc'd memory; free() accepts the null case as well.
    std::free(bytes);
    return out;
}

KavroFileURIRef decode(const std::string& bytes, bool* stale, KavroFileURIRef owner = nullptr) {
    // The bytes are passed with an explicit size, so inputs holding NUL bytes reach the decoder
    // whole.
    return KavroFileURIObj::CreateKavroFileURI(bytes.data(), bytes.size(), stale, std::move(owner));
}

TEST(Location, PathPartsAndDerivedLocations) {
    TempHome home;
    TempDir dir;
    auto owner = KavroFileURIObj::CreateKavroFileURI(dir.path(), nullptr);
    // The clip is never created on disk: path parts and derived locations need only the text of
    // the path.
    auto clip = KavroFileURIObj::CreateKavroFileURI(dir.file("clip.MP4"), owner);
    EXPECT_EQ(clip->OwningDocument(), owner);
    EXPECT_EQ(clip->Path(), dir.file("clip.MP4"));
    EXPECT_EQ(clip->FileExtension(), "MP4");
    EXPECT_EQ(clip->LastPathComponent(), "clip.MP4");

    auto bare = clip->KavroFileURIByDeletingFileExtension();
    auto parent = clip->KavroFileURIByDeletingLastPathComponent();
    auto longer = clip->KavroFileURIByAppendingFileExtension("json");
    // Appended to the parent rather than to the clip, and with two components in one call.
    auto inside = parent->KavroFileURIByAppendingPathComponent("sub/x.txt");
    EXPECT_EQ(bare->Path(), dir.file("clip"));
    EXPECT_EQ(parent->Path(), dir.path());
    EXPECT_EQ(longer->Path(), dir.file("clip.MP4.json"));
    EXPECT_EQ(inside->Path(), dir.file("sub/x.txt"));
    // Derived locations don't inherit the clip's owner, even though the clip has one.
    for (const auto& d : {bare, parent, longer, inside}) {
        EXPECT_EQ(d->OwningDocument(), nullptr);
    }

    // Each row is a path, its expected extension and its expected last component. The dot rows
    // cover a leading dot, a final dot and a dot in a folder name, none of which counts as an
    // extension. The last row also shows that repeated and trailing slashes are removed first.
    const struct {
        const char* path;
        const char* ext;
        const char* last;
    } cases[] = {
        {"/a/archive.tar.gz", "gz", "archive.tar.gz"},
        {"/a/.profile", "", ".profile"},
        {"/a/noext", "", "noext"},
        {"/a/dot.", "", "dot."},
        {"/a.d/file", "", "file"},
        {"/", "", "/"},
        {"//a///b//", "", "b"},
    };
    for (const auto& c : cases) {
        auto loc = KavroFileURIObj::CreateKavroFileURI(c.path, nullptr);
        EXPECT_EQ(loc->FileExtension(), c.ext) << c.path;
        EXPECT_EQ(loc->LastPathComponent(), c.last) << c.path;
    }
    EXPECT_EQ(KavroFileURIObj::CreateKavroFileURI("/", nullptr)->KavroFileURIByDeletingLastPathComponent()->Path(),
              "/");
    // An extension cannot move the location to another folder.
    EXPECT_EQ(clip->KavroFileURIByAppendingFileExtension("x/y")->Path(), "");
}

TEST(Location, WithoutURLEverythingIsEmpty) {
    // Three ways to get no URL: no path given, an empty path, and a path with a NUL inside. The
    // explicit length 4 keeps the bytes after the NUL in the third one.
    std::vector<KavroFileURIRef> locs = {KavroFileURIObj::CreateKavroFileURI(),
                                         KavroFileURIObj::CreateKavroFileURI("", nullptr),
                                         KavroFileURIObj::CreateKavroFileURI(std::string("/a\0b", 4), nullptr)};
    for (const auto& loc : locs) {
        EXPECT_EQ(loc->Path(), "");
        EXPECT_EQ(loc->URLString(), "");
        EXPECT_EQ(loc->FileExtension(), "");
        EXPECT_EQ(loc->LastPathComponent(), "");
        EXPECT_EQ(bookmarkOf(loc), "");
        EXPECT_TRUE(loc->StartAccessing());
        // Deriving from a location without a URL still returns an object, so these chained calls
        // are valid; only its contents are empty.
        EXPECT_EQ(loc->KavroFileURIByAppendingPathComponent("x")->Path(), "");
        EXPECT_EQ(loc->KavroFileURIByDeletingLastPathComponent()->URLString(), "");
    }
    // The base class differs here: its derived location is a null pointer, not an empty location.
    KavroFileURIObj base;
    EXPECT_EQ(base.Path(), "");
    EXPECT_EQ(base.KavroFileURIByDeletingFileExtension(), nullptr);
    EXPECT_TRUE(base.StartAccessing());
}

TEST(Location, URLStringRoundTrips) {
    TempDir dir;
    // The encoded column shows each kind of byte: a space becomes %20, each UTF-8 byte is escaped
    // on its own (Ü is the two bytes %C3%9C), "%", "#" and "?" are escaped, and the sub-delimiters
    // in the last row stay as they are.
    const struct {
        std::string name;
        std::string encoded;
    } cases[] = {
        {"plain.mp4", "plain.mp4"},
        {"with space.mov", "with%20space.mov"},
        {"Ünïcødé 日本.jpg", "%C3%9Cn%C3%AFc%C3%B8d%C3%A9%20%E6%97%A5%E6%9C%AC.jpg"},
        {"100%#?.txt", "100%25%23%3F.txt"},
        {"a+b=c;d@e:f,g!'(h)*~$&.x", "a+b=c;d@e:f,g!'(h)*~$&.x"},
    };
    for (const auto& c : cases) {
        auto loc = KavroFileURIObj::CreateKavroFileURI(dir.file(c.name), nullptr);
        const std::string url = loc->URLString();
        // The folder part is encoded too, so the test holds whatever characters the temporary path
        // contains. There is no final slash because no such file exists on disk and the path has
        // none.
        EXPECT_EQ(url, "file://" + PercentEncodePath(dir.path()) + "/" + c.encoded);
        KavroFileURLRef back = KavroFileURL::URLWithString(url);
        ASSERT_NE(back, nullptr) << url;
        EXPECT_EQ(back->Path(), dir.file(c.name));
    }
    // Folders end with a slash, like the platform's folder URLs.
    EXPECT_EQ(KavroFileURIObj::CreateKavroFileURI(dir.path(), nullptr)->URLString().back(), '/');
    EXPECT_EQ(KavroFileURIObj::CreateKavroFileURI("/", nullptr)->URLString(), "file:///");
    // Covers an upper-case scheme, the localhost host, an escape and a trailing slash that Path()
    // doesn't show.
    EXPECT_EQ(KavroFileURL::URLWithString("FILE://localhost/a%20b/")->Path(), "/a b");

    for (const char* bad : {"http://x/a", "file://host/a", "file:///a%2", "file:///a%zz", "file:///a%00b",
                            "file:///a?q", "file:", "file://"}) {
        EXPECT_EQ(KavroFileURL::URLWithString(bad), nullptr) << bad;
    }
}

TEST(Bookmark, RoundTripsAndStaleness) {
    TempHome home;
    TempDir dir;
    const std::string name = dir.file("Reise nach Köln 2024.mp4");
    // The file must exist before encoding, since a missing item yields no bookmark, as the end of
    // this test checks.
    ASSERT_TRUE(writeFile(name, "video"));
    auto loc = KavroFileURIObj::CreateKavroFileURI(name, nullptr);
    const std::string bytes = bookmarkOf(loc);
    ASSERT_FALSE(bytes.empty());

    bool stale = true;
    auto back = decode(bytes, &stale);
    EXPECT_EQ(back->Path(), name);
    EXPECT_FALSE(stale);
    EXPECT_EQ(back->OwningDocument(), nullptr);

    // The same path, but another file (the old one kept alive, so that its
    // inode number is not reused): stale.
    ASSERT_EQ(rename(name.c_str(), dir.file("old").c_str()), 0);
    ASSERT_TRUE(writeFile(name, "new video"));
    back = decode(bytes, &stale);
    EXPECT_EQ(back->Path(), name);
    EXPECT_TRUE(stale);

    // Gone: no URL, not stale; a retry finds it once it is back.
    ASSERT_EQ(unlink(name.c_str()), 0);
    back = decode(bytes, &stale);
    EXPECT_EQ(back->Path(), "");
    EXPECT_FALSE(stale);
    // RetryDecodeURI() belongs to the Linux class, not to the base interface.
    auto* linuxLoc = dynamic_cast<KavroFileURI_LinuxObj*>(back.get());
    ASSERT_NE(linuxLoc, nullptr);
    EXPECT_FALSE(linuxLoc->RetryDecodeURI(&stale));
    // The stale flag is not checked after this retry: the new file may or may not get the old
    // inode number, so either value is possible.
    ASSERT_TRUE(writeFile(name, "again"));
    EXPECT_TRUE(linuxLoc->RetryDecodeURI(&stale));
    EXPECT_EQ(back->Path(), name);

    // Nothing to bookmark for a missing item.
    EXPECT_EQ(bookmarkOf(KavroFileURIObj::CreateKavroFileURI(dir.file("missing"), nullptr)), "");
}

TEST(Bookmark, StaleRootLosesItsURL) {
    struct stat st {};
    ASSERT_EQ(stat("/", &st), 0);
    // Built by hand with the root's real device but an inode one too high, so the path exists
    // while the identity doesn't match. That would be a stale root, which resolve() turns into no
    // URL and not stale.
    const std::string forged = std::string(KavroBookmark::kMagic) + "{\"path\":\"/\",\"device\":\"" +
                               std::to_string(st.st_dev) + "\",\"inode\":\"" + std::to_string(st.st_ino + 1) + "\"}";
    bool stale = true;
    auto loc = decode(forged, &stale);
    EXPECT_EQ(loc->URLString(), "");
    EXPECT_FALSE(stale);
    // The same bytes are decoded again, so a retry must reach the same result.
    EXPECT_FALSE(dynamic_cast<KavroFileURI_LinuxObj&>(*loc).RetryDecodeURI(&stale));
}

TEST(Bookmark, RelativeToOwningDocumentWhenSandboxed) {
    TempHome home;
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("Library").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("Library/Day 1").c_str(), 0700), 0);
    ASSERT_TRUE(writeFile(dir.file("Library/Day 1/a.mp4"), "a"));
    // The owner exists as a folder at this point, so it is itself the base and the relative path
    // is "Day 1/a.mp4". Were it a file, the base would be its parent.
    auto owner = KavroFileURIObj::CreateKavroFileURI(dir.file("Library"), nullptr);
    auto loc = KavroFileURIObj::CreateKavroFileURI(dir.file("Library/Day 1/a.mp4"), owner);
    const std::string ownerBytes = bookmarkOf(owner);
    const std::string bytes = bookmarkOf(loc);
    EXPECT_NE(bytes.find("\"relative\":\"Day 1/a.mp4\""), std::string::npos);

    // The library folder moves; only a sandboxed process resolves through it.
    ASSERT_EQ(rename(dir.file("Library").c_str(), dir.file("Moved").c_str()), 0);
    auto movedOwner = KavroFileURIObj::CreateKavroFileURI(dir.file("Moved"), nullptr);
    bool stale = false;
    ScopedEnv env;
    env.unset("APP_SANDBOX_CONTAINER_ID");
    // Without the variable the base is empty and only the recorded absolute path counts, which no
    // longer exists after the move.
    EXPECT_EQ(decode(bytes, &stale, movedOwner)->Path(), "");
    env.set("APP_SANDBOX_CONTAINER_ID", "test");
    auto found = decode(bytes, &stale, movedOwner);
    // The base is now the moved folder, and joining "Day 1/a.mp4" to it finds the same file. Its
    // identity hasn't changed, so the result isn't stale.
    EXPECT_EQ(found->Path(), dir.file("Moved/Day 1/a.mp4"));
    EXPECT_FALSE(stale);
    EXPECT_EQ(found->OwningDocument(), movedOwner);
    // The owner's own bookmark is decoded without an owner, so the sandbox gives it no base, and
    // its old path is gone.
    EXPECT_EQ(decode(ownerBytes, &stale)->Path(), "");
}

TEST(Bookmark, MalformedBytesGiveNoURL) {
    // An array, not a pointer, so that sizeof covers the text after the embedded NUL; the 1
    // subtracted below drops the terminator.
    static const char kWithNul[] = "{\"path\":\"/\0\",\"device\":\"1\",\"inode\":\"1\"}";
    const std::string magic = KavroBookmark::kMagic;
    // The rows go from missing or wrong framing, through broken or non-object JSON, to well-formed
    // objects with one bad field: a relative path, a negative, non-string or overflowing number,
    // or a NUL in the path. The last has extra text after a complete object.
    const std::vector<std::string> bad = {
        "",
        "garbage",
        magic,
        magic + "{",
        magic + "[]",
        magic + "{\"path\":\"relative\",\"device\":\"1\",\"inode\":\"1\"}",
        magic + "{\"path\":\"/\",\"device\":\"-1\",\"inode\":\"1\"}",
        magic + "{\"path\":\"/\",\"device\":1,\"inode\":\"1\"}",
        magic + "{\"path\":\"/\",\"device\":\"99999999999999999999999\",\"inode\":\"1\"}",
        magic + std::string(kWithNul, sizeof kWithNul - 1),
        magic + "{\"path\":\"/\",\"device\":\"1\",\"inode\":\"1\"} trailing",
    };
    for (const std::string& b : bad) {
        bool stale = true;
        auto loc = decode(b, &stale);
        EXPECT_EQ(loc->Path(), "") << b;
        EXPECT_FALSE(stale);
    }
    bool stale = true;
    // A null pointer with a nonzero length must be treated as no bytes, not read.
    EXPECT_EQ(KavroFileURIObj::CreateKavroFileURI(nullptr, 10, &stale, nullptr)->Path(), "");
}

TEST(Bookmark, RelativePaths) {
    // Each row is base, path and expected result. Shared leading components are dropped, each one
    // left in the base becomes "..", and equal paths give ".". From /a/b/c to /z nothing is
    // shared, hence three steps up.
    const struct {
        const char* base;
        const char* path;
        const char* rel;
    } cases[] = {
        {"/a/b", "/a/b/c/d", "c/d"}, {"/a/b", "/a/x", "../x"},       {"/a/b", "/a/b", "."},
        {"/", "/x/y", "x/y"},        {"/a/b/c", "/z", "../../../z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KavroBookmark::RelativePath(c.base, c.path), c.rel);
    }
}

}  // namespace
