// Offload and delete messages: texts written from the message tables,
// checked by Python's json module and carried both ways through a real
// mosquitto broker; the delete command's borrowed identity, counts above 32
// bits, the error-file list and the mass-storage value that stays off the
// wire.
#include <gtest/gtest.h>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/messages/device/PVOffloadMessages.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::DeviceService;
using msgtest::wireCase;

// A template, so that commandFor<X> names a plain function taking exactly X&, which can be handed
// to wireCase<X> as its fill function. It suits messages whose only member in the expected text,
// besides the identity, is the device id.
template <typename Message>
void commandFor(Message& m) {
    m.SetDeviceId("cam-1");
}

// Fills the offload and the delete progress messages through their common base, so both must write
// the same members in the same order. The numbers describe a finished job: file 250 of 250 is 100
// percent.
void fillProgress(PVDeviceWorkProgressMsg& m) {
    m.SetDeviceId("cam-1");
    m.SetFileNumber(250);
    m.SetTotalFiles(250);
    m.SetProgressPercent(100);
}

// Besides the order of members, these cases fix the exact spelling of the keys,
// "FilesRemainingorOffload" among them. Receivers look members up by these names, so a change of
// spelling would break the exchange.
TEST(OffloadMessages, TextsBothWaysThroughTheBroker) {
    msgtest::expectWireCases(
        "kavro/device/#", "kavro/device/probe",
        {
            wireCase<PVEnumerationProgressMsg>(
                "enumeration, \"DeleteCount\" first",
                [](PVEnumerationProgressMsg& m) {
                    // 5000000001 and 5000000000 do not fit in 32 bits, and they differ by one so
                    // that a mix-up of the two counts, or rounding, would show. JSON numbers held
                    // as doubles are exact up to 2^53, far above 1ULL << 40, which is
                    // 1099511627776. The ULL matters, since shifting a plain int by 40 is
                    // undefined. Zero media bytes are still written.
                    m.SetDeviceId("cam-1");
                    m.SetTotalItems(5000000001ULL);
                    m.SetTotalBytes(1ULL << 40);
                    m.SetMediaCount(5000000000ULL);
                    m.SetMediaBytes(0);
                    m.SetDeleteCount(7);
                },
                R"({"msgGUID":"Device::PVEnumerationProgressMsg","DeleteCount":7,"DeviceId":"cam-1",)"
                R"("MediaBytes":0,"MediaCount":5000000000,"TotalBytes":1099511627776,"TotalItems":5000000001})"),
            wireCase<PVOffloadAllMsg>("offload", commandFor<PVOffloadAllMsg>,
                                      R"({"msgGUID":"Device::PVOffloadAllMsg","DeviceId":"cam-1"})"),
            wireCase<PVOffloadCancelledMsg>("offload cancelled", commandFor<PVOffloadCancelledMsg>,
                                            R"({"msgGUID":"Device::PVOffloadCancelledMsg","DeviceId":"cam-1"})"),
            wireCase<PVDeleteAllMsg>("delete, with the offload-complete identity", commandFor<PVDeleteAllMsg>,
                                     R"({"msgGUID":"Device::PVOffloadCompleteMsg","DeviceId":"cam-1"})"),
            wireCase<PVDeleteCancelledMsg>("delete cancelled", commandFor<PVDeleteCancelledMsg>,
                                           R"({"msgGUID":"Device::PVDeleteCancelledMsg","DeviceId":"cam-1"})"),
            wireCase<PVOffloadProgressMsg>(
                "offload progress, the last file", fillProgress,
                R"({"msgGUID":"Device::PVOffloadProgressMsg","DeviceId":"cam-1","FileNumber":250,)"
                R"("TotalFiles":250,"ProgressPercent":100})"),
            wireCase<PVDeleteProgressMsg>(
                "delete progress, the last file", fillProgress,
                R"({"msgGUID":"Device::PVDeleteProgressMsg","DeviceId":"cam-1","FileNumber":250,)"
                R"("TotalFiles":250,"ProgressPercent":100})"),
            wireCase<PVOffloadCompleteMsg>(
                "offload complete with two failed files",
                [](PVOffloadCompleteMsg& m) {
                    // The two files are added out of alphabetical order and with other setters in
                    // between. The text must list 42 before 41, so the list keeps the order of the
                    // calls and is not sorted.
                    m.AddErrorFile("GX010042.MP4");
                    m.SetErrorCode(DeviceErrorSomeFilesNotTransferred);
                    m.SetFilesRemainingForDeleteCount(3);
                    m.SetFilesRemainingForOffloadCount(2);
                    m.SetFilesOffloadedCount(5000000000ULL);
                    m.SetDeviceId("cam-1");
                    m.AddErrorFile("GX010041.MP4");
                },
                R"({"msgGUID":"Device::PVOffloadCompleteMsg","DeviceId":"cam-1","FilesOffloaded":5000000000,)"
                R"("FilesRemainingorOffload":2,"FilesRemainingForDelete":3,"ErrorCode":11019,)"
                R"("ErrorFiles":["GX010042.MP4","GX010041.MP4"]})"),
            wireCase<PVOffloadCompleteMsg>(
                "offload complete, no failed file",
                [](PVOffloadCompleteMsg& m) {
                    // Without a call to AddErrorFile the "ErrorFiles" key is left out entirely,
                    // while the error code for success is written as an explicit 0.
                    m.SetDeviceId("cam-1");
                    m.SetErrorCode(DeviceErrorNone);
                },
                R"({"msgGUID":"Device::PVOffloadCompleteMsg","DeviceId":"cam-1","ErrorCode":0})"),
            wireCase<PVDeleteCompletedMsg>(
                "delete completed; \"UsedMB\" stays off the wire",
                [](PVDeleteCompletedMsg& m) {
                    // The 1234 given to SetMassStorageUsed has no counterpart in the expected
                    // text. The file counts are independent of one another: 17 in total is not
                    // derived from 5 and 0, and the zero is written because it was set.
                    m.SetErrorCode(DeviceErrorCardLocked);
                    m.SetMassStorageUsed(1234);
                    m.SetFilesForDelete(0);
                    m.SetFilesForImport(5);
                    m.SetTotalFiles(17);
                    m.SetDeviceId("card-2");
                },
                R"({"msgGUID":"Device::PVDeleteCompletedMsg","DeviceId":"card-2","TotalFiles":17,)"
                R"("FilesForImport":5,"FilesForDelete":0,"ErrorCode":11056})"),
        });
}

TEST(OffloadMessages, Reading) {
    // The delete command and the offload-complete event share an identity,
    // so each reads the other's text; other classes refuse both.
    PVDeleteAllMsg deleteAll;
    // Both messages get a member of their own, so the cross-reading below is done on texts with
    // content and not on bare identities.
    deleteAll.SetDeviceId("cam-1");
    PVOffloadCompleteMsg complete;
    complete.SetFilesOffloadedCount(3);
    EXPECT_TRUE(PVOffloadCompleteMsg().DeserializeString(deleteAll.SerializeAsString()));
    EXPECT_TRUE(PVDeleteAllMsg().DeserializeString(complete.SerializeAsString()));
    EXPECT_FALSE(PVOffloadAllMsg().DeserializeString(deleteAll.SerializeAsString()));
    EXPECT_FALSE(PVDeleteCompletedMsg().DeserializeString(complete.SerializeAsString()));
    // With a shared identity, the topic is what separates a command to delete from the report of a
    // finished offload.
    EXPECT_NE(PVDeleteAllMsg().Topic(), PVOffloadCompleteMsg().Topic());

    // "UsedMB" is not read; counts come back exact; the error files in order;
    // a JSON null leaves a member unset.
    PVDeleteCompletedMsg deleted;
    // Three of the members test a limit: "TotalFiles" fits an unsigned 32-bit count but not an
    // int, whose maximum is 2147483647, "FilesForImport" fits neither, and "ErrorCode" is null.
    ASSERT_TRUE(
        deleted.DeserializeString(R"({"msgGUID":"Device::PVDeleteCompletedMsg","UsedMB":512,"TotalFiles":4000000000,)"
                                  R"("FilesForImport":5000000000,"ErrorCode":null})"));
    // The text says 512, but the getter still gives the default 0.
    EXPECT_EQ(deleted.GetMassStorageUsed(), 0u);
    EXPECT_EQ(deleted.GetTotalFiles(), 4000000000u);
    EXPECT_EQ(deleted.GetFilesForImport(), 0);  // beyond 32 bits: not an int, ignored
    // The setter still works in memory and holds the full 64 bits, which the next check confirms
    // with the highest bit. The value then has to stay out of the text written below.
    deleted.SetMassStorageUsed(1ULL << 63);
    EXPECT_EQ(deleted.GetMassStorageUsed(), 1ULL << 63);
    // "FilesForImport" and "ErrorCode" are absent because reading left them unset, and "UsedMB" is
    // absent although it was just set. The total is written as a signed 32-bit number: 4000000000
    // - 4294967296 = -294967296.
    EXPECT_EQ(msgtest::jsonPairs(deleted.SerializeAsString()),
              R"([["msgGUID","Device::PVDeleteCompletedMsg"],["TotalFiles",-294967296]])");

    PVOffloadCompleteMsg read;
    // This text has no msgGUID and is accepted, whereas one with another class's msgGUID is
    // refused. It also mixes types: the count "12" arrives as a string and is read as 12, and the
    // 3 among the error files is skipped without losing the "b" after it.
    ASSERT_TRUE(read.DeserializeString(
        R"({"FilesOffloaded":5000000000,"FilesRemainingorOffload":"12","ErrorFiles":["a",3,"b"],"ErrorCode":11025})"));
    EXPECT_EQ(read.GetFilesOffloadedCount(), 5000000000ULL);
    EXPECT_EQ(read.GetFilesRemainingForOffloadCount(), 12u);
    // The parentheses round the vector are needed because the preprocessor does not treat braces
    // as grouping and would split the macro's arguments at the comma.
    EXPECT_EQ(read.GetErrorFiles(), (std::vector<std::string>{"a", "b"}));
    // The getter returns an unsigned int, so the enumerator is cast to compare like with like.
    EXPECT_EQ(read.GetErrorCode(), static_cast<unsigned int>(DeviceErrorOffloadCancelled));
}

}  // namespace
