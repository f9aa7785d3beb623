// Media records for the media messages' tests and benchmark.
#pragma once

#include <string>

#include "kavro/messages/media/PVSerializableMedia.h"

namespace msgtest {

using PVMessageBus::PVSerializableMedia;
using PVMessageBus::PVSerializableThumbnail;

// The URL is the one field a record needs to be written, so this is the smallest record that shows
// up in a message: {"Url":url}.
inline PVSerializableMedia mediaAt(const std::string& url) {
    PVSerializableMedia m;
    m.setURL(url);
    return m;
}

// Every member of a media record set, each to a value of its own.
inline PVSerializableMedia everyMemberSet() {
    // Tests compare the complete text of this record, so a changed value or an added field here
    // means changing the expected text there as well.
    PVSerializableMedia m;
    m.setWidth(1920);
    m.setHeight(1080);
    m.setLocalID(7);
    m.setURL("/m/a.mp4");
    m.setMediaType("video");
    m.setSubtype("clip");
    m.setCreationDate("c");
    m.setImportDate("i");
    m.setKumi("K");
    m.setDuration(12);
    m.setFolder("/m");
    m.setSpotmarkCount(2);
    // 1099511627776, too large for 32 bits, so a size cut to 32 bits on the way would show up as
    // 0.
    m.setSize(1ULL << 40);
    m.setTotalSize(5);
    m.setCameraModel("Z1");
    m.setParentKumi("P");
    m.setState(PVMessageBus::MediaStateDeleted);
    m.setActivity("a");
    m.setTitle("t");
    m.setLocation("l");
    m.setEquipment("e");
    m.setRotation("90");
    m.setChildCount(3);
    m.setBatchId("b");
    m.setCreatedAt("ca");
    m.setUpdatedAt("ua");
    // Two flags at once, 8 + 1: the tests find the record local and a proxy, but not uploaded.
    m.setSyncStatus(9);
    m.RevisionNumber.setVal(4);
    m.Thumbnail.setURL("th");
    m.Spotmarks.push_back(1500);
    m.AlternateURLS.push_back("alt");
    // Holds a URL because a thumbnail without one would leave no element in the list.
    PVSerializableThumbnail extra;
    extra.setURL("x");
    m.Thumbnails.push_back(extra);
    m.setCameraFirmwareVersion("fw");
    m.setCameraLensModel("lens");
    m.setFrameScale(30000);
    m.setFrameRate(1001);
    m.setBitrateBitsPerSecond(60000000);
    int code = 1;
    // The setters share one signature, which is what lets a single braced list of member pointers
    // be looped over. code++ passes the old value, so setPhotoType gets 1, setPhotoInterval 2 and
    // setVantelWhiteBalance, the sixteenth, gets 16. Reordering the list shifts the numbers that
    // the tests expect.
    for (auto set : {&PVSerializableMedia::setPhotoType, &PVSerializableMedia::setPhotoInterval,
                     &PVSerializableMedia::setExposureSeconds, &PVSerializableMedia::setMeteringMode,
                     &PVSerializableMedia::setMode3D, &PVSerializableMedia::setVantel, &PVSerializableMedia::setCameraRAW,
                     &PVSerializableMedia::setBroadcastRange, &PVSerializableMedia::setFieldOfView,
                     &PVSerializableMedia::setLowLight, &PVSerializableMedia::setSpanVue,
                     &PVSerializableMedia::setVantelSharpness, &PVSerializableMedia::setVantelNeutralColor,
                     &PVSerializableMedia::setVantelISOLimit, &PVSerializableMedia::setVantelEVCompensation,
                     &PVSerializableMedia::setVantelWhiteBalance})
        (m.*set)(code++);
    m.HideMedia.setVal(true);
    m.setLatMin("1");
    m.setLatMax("2");
    m.setLonMin("3");
    m.setLonMax("4");
    m.setTelemetryMetadata("tm");
    return m;
}

}  // namespace msgtest
