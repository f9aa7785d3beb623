/*
 * Checks the parsing of the Linux mount table, and the manager's lookups of folders, bundles,
 * directory contents, permissions and volumes. The mount tests work on a fixed text, so their
 * results do not depend on the machine. The manager tests run against temporary folders and steer
 * the code through environment variables, which are set before the call that should see them. Only
 * the volume test reads the real mounts, so it sticks to facts such as the presence of the root
 * mount.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kavro/compat/Folders.h"
#include "kavro/compat/MountInfo.h"
#include "kavro/fileutils/KavroFileManager_Linux.h"
#include "kavro/testing/Support.h"

using namespace kavro::testing;

namespace {

KavroFileURIRef loc(const std::string& p) {
    return KavroFileURIObj::CreateKavroFileURI(p, nullptr);
}

// The fields used are the fourth (root), the fifth (mount point) and, after the lone dash, the
// type and source; a varying number of optional fields may stand before the dash, so positions
// cannot be counted past it. Three lines are malformed on purpose: one is no entry at all, one has
// a relative mount point and one lacks the dash.
const char kMountInfo[] =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "23 22 0:21 / /proc rw,nosuid,nodev - proc proc rw\n"
    "24 22 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw,size=100k\n"
    "25 22 0:22 / /sys rw shared:7 master:1 - sysfs sysfs rw\n"
    "26 22 0:23 / /run rw - tmpfs tmpfs rw\n"
    "40 26 8:17 / /run/media/anna/MY\\040CARD rw - vfat /dev/sdb1 rw\n"
    "41 22 8:33 / /media/usb rw - exfat /dev/sdc1 rw\n"
    "42 22 0:50 /export /mnt/nas rw - nfs4 nas:/export rw\n"
    "43 22 0:51 / /home/anna/remote rw - fuse.sshfs anna@host:/ rw\n"
    "44 22 8:3 / /home rw - ext4 /dev/sda3 rw\n"
    "45 22 8:4 / /weird\\011tab\\134name rw - xfs /dev/sda4 rw\n"
    "garbage line\n"
    "46 22 8:5 / relative rw - ext4 /dev/sda5 rw\n"
    "47 22 8:5 / /missing-dash rw ext4 /dev/sda5 rw\n"
    "48 22 8:6 / /home rw - btrfs /dev/sda6 rw\n";

TEST(MountInfo, ParsesEscapesAndSkipsMalformedLines) {
    const std::vector<KavroMountInfo::MountEntry> t = KavroMountInfo::Parse(kMountInfo);
    // Fifteen lines less the three malformed ones; the indexes below count accepted entries, so
    // t[10] is the line with ID 45.
    ASSERT_EQ(t.size(), 12u);
    EXPECT_EQ(t[5].mountPoint, "/run/media/anna/MY CARD");
    EXPECT_EQ(t[5].fsType, "vfat");
    EXPECT_EQ(t[5].source, "/dev/sdb1");
    EXPECT_EQ(t[3].fsType, "sysfs");  // two optional fields before the dash
    EXPECT_EQ(t[7].root, "/export");
    EXPECT_EQ(t[7].source, "nas:/export");
    EXPECT_EQ(t[10].mountPoint, "/weird\ttab\\name");
    // Only a backslash with three octal digits is decoded; the two-digit sequence and the
    // backslash at the end stay as they are.
    EXPECT_EQ(KavroMountInfo::Unescape("a\\040b\\12c\\"), "a b\\12c\\");

    std::vector<std::string> volumes;
    for (const auto& e : t) {
        if (!KavroMountInfo::IsPseudoFileSystem(e.fsType)) {
            volumes.push_back(e.mountPoint);
        }
    }
    // Dropping proc, devtmpfs, sysfs and tmpfs leaves eight of the twelve entries. The filter
    // looks at the type alone, so both mounts on /home remain, in table order.
    EXPECT_EQ(volumes, (std::vector<std::string>{"/", "/run/media/anna/MY CARD", "/media/usb", "/mnt/nas",
                                                 "/home/anna/remote", "/home", "/weird\ttab\\name", "/home"}));
}

TEST(MountInfo, VolumeOfAPathAndItsDriveType) {
    const std::vector<KavroMountInfo::MountEntry> t = KavroMountInfo::Parse(kMountInfo);
    // The deepest mount point that covers the path in whole components wins: /home/anna/remote/a
    // matches /, /home and /home/anna/remote and takes the last, while /homework shares only
    // letters with /home and falls to the root. A tmpfs such as /run can also be the answer and
    // counts as boot.
    const struct {
        const char* path;
        const char* mount;
        const char* type;
    } cases[] = {
        {"/etc/hosts", "/", "boot"},
        {"/", "/", "boot"},
        {"/home/anna/x.mp4", "/home", "boot"},  // the later of two mounts on /home
        {"/homework", "/", "boot"},
        {"/run/media/anna/MY CARD/DCIM/a.mp4", "/run/media/anna/MY CARD", "external"},
        {"/media/usb", "/media/usb", "external"},
        {"/mnt/nas/clips/a.mp4", "/mnt/nas", "network"},
        {"/home/anna/remote/a", "/home/anna/remote", "network"},
        {"/run/user/1000", "/run", "boot"},
    };
    for (const auto& c : cases) {
        const KavroMountInfo::MountEntry* m = KavroMountInfo::MountFor(t, c.path);
        // Stops the test before the null pointer would be dereferenced below.
        ASSERT_NE(m, nullptr) << c.path;
        EXPECT_EQ(m->mountPoint, c.mount) << c.path;
        EXPECT_EQ(KavroMountInfo::DriveType(t, c.path), c.type) << c.path;
    }
    // Both ext4 and btrfs are mounted on /home; the later line is the mount that hides the earlier
    // one.
    EXPECT_EQ(KavroMountInfo::MountFor(t, "/home")->fsType, "btrfs");
    // With no covering entry the result is null, so callers have to check it.
    EXPECT_EQ(KavroMountInfo::MountFor({}, "/x"), nullptr);
}

class ManagerTest : public ::testing::Test {
protected:
    TempHome home_;
    TempDir dir_;
    ScopedEnv env_;
    std::unique_ptr<KavroFileManager> fm_ = KavroFileManager::CreateFileManager();

    // An application folder with a nested application and a service.
    void makeApp() {
        const std::string app = dir_.file("Kavro.app");
        ASSERT_TRUE(kavro::compat::MakeFolders(app + "/Resources/Certificates"));
        ASSERT_TRUE(kavro::compat::MakeFolders(app + "/Helpers/Tool.app/Res/telemetrydata"));
        ASSERT_TRUE(kavro::compat::MakeFolders(app + "/XPCServices/Tidewell.xpc"));
        // The main application names no resource folder and is expected to use Resources, the
        // nested one names its own folder Res, and the service gives nothing but an identifier.
        ASSERT_TRUE(writeFile(app + "/bundle.json", R"({"identifier":"com.Kavro.desktop","executable":"bin/kavro"})"));
        ASSERT_TRUE(writeFile(app + "/Helpers/Tool.app/bundle.json",
                              R"({"identifier":"com.Kavro.kavroapp","executable":"tool","resources":"Res"})"));
        ASSERT_TRUE(writeFile(app + "/XPCServices/Tidewell.xpc/bundle.json", R"({"identifier":"com.Kavro.tidewell"})"));
        env_.set("KAVRO_APP_ROOT", app);
    }
};

TEST_F(ManagerTest, WellKnownFolders) {
    const std::string h = home_.home();
    EXPECT_EQ(fm_->HomeDirectory()->Path(), h);
    EXPECT_EQ(fm_->PicturesDirectory()->Path(), h + "/Pictures");
    env_.set("TMPDIR", dir_.path());
    EXPECT_EQ(fm_->TempDirectory()->Path(), dir_.path());
    // Nothing is ever created at this path, so there is no bundle.json to read: the data folder
    // falls back to a fixed identifier and there is no certificate folder.
    env_.set("KAVRO_APP_ROOT", dir_.file("plain"));
    EXPECT_EQ(fm_->AppDataLocalDirectory()->Path(), h + "/.local/share/com.Kavro.kavroapp");
    EXPECT_EQ(fm_->CertificatesDirectory(), nullptr);
    auto firmware = fm_->FirmwareDirectory();
    ASSERT_NE(firmware, nullptr);
    EXPECT_EQ(firmware->Path(), h + "/.local/share/Q4K8M2X7TB.com.Kavro.desktop-suite/Firmware");
    bool folder = false;
    // The test made no such folder, so asking for the firmware directory must have created it.
    EXPECT_TRUE(fm_->Exists(firmware, &folder));
    EXPECT_TRUE(folder);
    EXPECT_EQ(fm_->InstallDirectoryFor(1), nullptr);  // no such bundle
    EXPECT_EQ(fm_->InstallDirectoryFor(3), nullptr);
    EXPECT_EQ(fm_->InstallDirectoryFor(-1), nullptr);

    const std::string a = fm_->UniqueFileName();
    // A UUID in text form has 32 hex digits and 4 dashes. Index 14 is the first character of the
    // third group (8 + 1 + 4 + 1), which holds the version, 4 for random ones.
    EXPECT_EQ(a.size(), 36u);
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(a, fm_->UniqueFileName());
}

TEST_F(ManagerTest, BundlesFoundByIdentifier) {
    makeApp();
    const std::string app = dir_.file("Kavro.app");
    ASSERT_TRUE(writeFile(app + "/Resources/Certificates/ca.crt", "cert"));
    EXPECT_EQ(fm_->AppDataLocalDirectory()->Path(), home_.home() + "/.local/share/com.Kavro.desktop");
    EXPECT_EQ(fm_->CertificatesDirectory()->Path(), app + "/Resources/Certificates");
    // makeApp creates neither Music nor Videos, so these two paths come back without the test
    // having made the folders.
    EXPECT_EQ(fm_->InstallDirectoryFor(0)->Path(), app + "/Resources/Music");
    EXPECT_EQ(fm_->InstallDirectoryFor(2)->Path(), app + "/Resources/Videos");
    // Kind 1 lives in the nested application, so its path goes through that bundle's Res folder;
    // without the bundle the same call gave null in the test above.
    EXPECT_EQ(fm_->InstallDirectoryFor(1)->Path(), app + "/Helpers/Tool.app/Res/telemetrydata");

    using FM = KavroFileManager_Linux;
    EXPECT_EQ(FM::LinuxAbsolutePathForBundle("com.Kavro.desktop"), app);
    EXPECT_EQ(FM::LinuxAbsolutePathForBundle("com.Kavro.tidewell"), app + "/XPCServices/Tidewell.xpc");
    EXPECT_EQ(FM::LinuxAbsolutePathForBundle("com.Kavro.nothing"), "");
    EXPECT_EQ(FM::LinuxAbsolutePathForBundleExecutable("com.Kavro.kavroapp"), app + "/Helpers/Tool.app/tool");
    EXPECT_EQ(FM::LinuxAbsolutePathForBundleExecutable("com.Kavro.tidewell"), "");  // names no executable

    // Started from inside the application folder, the search begins at the
    // outermost "*.app".
    env_.set("KAVRO_APP_ROOT", app + "/XPCServices/Tidewell.xpc");
    // The tool lies beside the service's branch, not below it, so it is found only because the
    // search climbed to Kavro.app first.
    EXPECT_EQ(FM::LinuxAbsolutePathForBundle("com.Kavro.kavroapp"), app + "/Helpers/Tool.app");
}

TEST_F(ManagerTest, ListingTestingAndSizes) {
    ASSERT_TRUE(writeFile(dir_.file(".hidden"), "h"));
    ASSERT_TRUE(writeFile(dir_.file("clip.mp4"), "12345"));
    // Creates the missing parents a and a/b as well.
    ASSERT_TRUE(fm_->CreateDirectoryAt(loc(dir_.file("a/b/c"))));
    // A set, because a directory is read in no particular order; hidden files are listed, but the
    // entries for the folder itself and its parent are not.
    std::set<std::string> names;
    bool flag = true;
    for (const auto& entry : fm_->ContentsOfDirectoryAt(loc(dir_.path()), &flag)) {
        names.insert(entry->LastPathComponent());
        EXPECT_EQ(entry->OwningDocument(), nullptr);
    }
    EXPECT_TRUE(flag);
    EXPECT_EQ(names, (std::set<std::string>{".hidden", "clip.mp4", "a"}));
    EXPECT_TRUE(fm_->ContentsOfDirectoryAt(loc(dir_.file("missing")), nullptr).empty());
    EXPECT_TRUE(fm_->ContentsOfDirectoryAt(nullptr, nullptr).empty());

    // Refused even though the folder is writable and the name is free, and no file is left behind.
    EXPECT_FALSE(fm_->CreateFileAt(loc(dir_.file("new.txt"))));
    // Starts as true so that the call has to clear it for a missing item.
    bool folder = true;
    EXPECT_FALSE(fm_->Exists(loc(dir_.file("new.txt")), &folder));
    EXPECT_FALSE(folder);
    EXPECT_TRUE(fm_->Exists(loc(dir_.file("clip.mp4")), &folder));
    EXPECT_FALSE(folder);
    EXPECT_TRUE(fm_->Exists(loc(dir_.file("a/b/c")), nullptr));
    // The parent is a regular file, so no folder can be made below it.
    EXPECT_FALSE(fm_->CreateDirectoryAt(loc(dir_.file("clip.mp4/sub"))));
    EXPECT_FALSE(fm_->CreateDirectoryAt(KavroFileURIObj::CreateKavroFileURI()));

    EXPECT_EQ(fm_->GetFileSize(loc(dir_.file("clip.mp4"))), 5);
    // A folder and a missing item both give 0, so a size of 0 does not tell whether the item
    // exists.
    EXPECT_EQ(fm_->GetFileSize(loc(dir_.file("a"))), 0);
    EXPECT_EQ(fm_->GetFileSize(loc(dir_.file("missing"))), 0);

    EXPECT_TRUE(fm_->IsReadable(loc(dir_.file("clip.mp4"))));
    EXPECT_TRUE(fm_->IsWritable(loc(dir_.file("clip.mp4"))));
    EXPECT_TRUE(fm_->IsDeletable(loc(dir_.file("clip.mp4"))));
    EXPECT_FALSE(fm_->IsReadable(loc(dir_.file("missing"))));
    EXPECT_FALSE(fm_->IsDeletable(loc(dir_.file("missing"))));
    EXPECT_FALSE(fm_->IsWritable(KavroFileURIObj::CreateKavroFileURI()));
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(dir_.file("a/b").c_str(), 0500), 0);
        // Deleting needs write permission on the parent: c itself is writable, but b at 0500
        // forbids changing its entries.
        EXPECT_FALSE(fm_->IsDeletable(loc(dir_.file("a/b/c"))));
        EXPECT_FALSE(fm_->IsWritable(loc(dir_.file("a/b"))));
        // Restores write access so that the temporary tree can be deleted afterwards.
        ASSERT_EQ(chmod(dir_.file("a/b").c_str(), 0700), 0);
    }
}

TEST_F(ManagerTest, VolumesAndSpace) {
    std::vector<std::string> mounts;
    for (const auto& v : fm_->Volumes()) {
        mounts.push_back(v->Path());
    }
    EXPECT_NE(std::find(mounts.begin(), mounts.end(), "/"), mounts.end());
    EXPECT_EQ(std::find(mounts.begin(), mounts.end(), "/proc"), mounts.end());

    ASSERT_TRUE(writeFile(dir_.file("x"), "x"));
    const auto here = loc(dir_.file("x"));
    EXPECT_GT(fm_->AvailableSpace(here), 0u);
    EXPECT_GE(fm_->VolumeSize(here), fm_->AvailableSpace(here));
    EXPECT_TRUE(fm_->VolumeExists(here));
    EXPECT_TRUE(fm_->IsSamePathVolume(here, loc(dir_.path())));
    // The proc file system is a volume of its own, so it differs from that of any ordinary file.
    EXPECT_FALSE(fm_->IsSamePathVolume(here, loc("/proc/self")));
    EXPECT_FALSE(fm_->IsSamePathVolume(here, loc(dir_.file("missing"))));
    EXPECT_EQ(fm_->VolumeDriveType(here), "boot");

    // The parent folder is missing too, so it cannot answer in place of the item; space and size
    // become 0 and the drive type falls back to boot.
    const auto missing = loc(dir_.file("missing/x"));
    EXPECT_EQ(fm_->AvailableSpace(missing), 0u);
    EXPECT_EQ(fm_->VolumeSize(missing), 0u);
    EXPECT_FALSE(fm_->VolumeExists(missing));
    EXPECT_EQ(fm_->VolumeDriveType(missing), "boot");
    EXPECT_EQ(fm_->VolumeDriveType(nullptr), "boot");
    KavroFileManager_Linux linuxManager;
    // The qualified name bypasses the Linux override and runs the base class version.
    EXPECT_EQ(linuxManager.KavroFileManager::VolumeDriveType(here), "boot");
}

}  // namespace
