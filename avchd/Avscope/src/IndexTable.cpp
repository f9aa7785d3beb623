// The index file (INDEX.BDM).
#include <map>
#include <memory>

#include "kavro/Avscope/AAA_AvchdAnalyzer.h"
#include "kavro/Avscope/AVCHD_Records.h"
#include "kavro/Avscope/AvscopeKeys.h"

namespace kavro::avscope {

// Fills a record object instead of a plain map. The header takes 4 x 32 + 192 = 320 bits, and the
// application info follows it directly, so it is read before any jump. The two addressed blocks
// count from the start of the file and do not depend on each other: an address of 0 or a failed
// jump leaves out only its own block.
Value AAA_AvchdAnalyzer::process_IndexTableFile() {
    auto record = std::make_shared<AVCHD_IndexTable>();
    record->setObject(Value::Int(ReadIndicator()), kTypeIndicator);
    record->setObject(be(32), kTypeIndicator2);
    const uint64_t indexes = address(be(32));
    const uint64_t extensionData = address(be(32));
    be(192);
    record->setObject(process_blkAppInfoBDMV(), kAppInfoBDMV);
    if (indexes != 0 && JumpTo(indexes)) {
        record->setObject(process_blkIndexes(), kBlkIndexes);
    }
    if (extensionData != 0 && JumpTo(extensionData)) {
        record->setObject(process_blkExtensionData(kIndicatorINDX), kBlkExtensionData);
    }
    return Value::Object(record);
}

Value AAA_AvchdAnalyzer::process_blkAppInfoBDMV() {
    Value m = NewMap();
    m.set(kItemLength, be(32));
    m.set(kIndefinite, be(1));
    be(15);
    be(256);
    return m;
}

Value AAA_AvchdAnalyzer::process_blkIndexes() {
    Value m = NewMap();
    m.set(kItemLength, be(32));
    // Skips the 48 bits in front of a title reference. With the reference and the 32 bits behind
    // it, the first and the menu title take 96 bits each, the same as an entry of the title list
    // below.
    auto leading = [this] {
        be(1);
        be(1);
        be(31);
        be(1);
        be(14);
    };
    leading();
    m.set(kFirstTitleIDRef, be(16));
    be(32);
    leading();
    m.set(kMenuTitleIDRef, be(16));
    be(32);
    const int64_t titles = be(16).asInt();
    Value list = countedList(titles, "title list", [this](int64_t) {
        Value t = NewMap();
        be(1);
        be(1);
        be(46);
        t.set(kMovieTitleIDRef, be(16));
        be(32);
        return t;
    });
    if (titles > 0) {
        // The list and the reference inside each of its entries use the same key at two levels.
        m.set(kMovieTitleIDRef, std::move(list));
    }
    return m;
}

Value AAA_AvchdAnalyzer::process_blkIndexExtensionData() {
    // Both addresses below count from this position, so it is taken before the type indicator is
    // read.
    const uint64_t start = position();
    Value m = NewMap();
    m.set(kTypeIndicator, be(32));
    be(32);
    const uint64_t tableOfPlayLists = address(be(32));
    const uint64_t makersPrivate = address(be(32));
    be(192);
    m.set(kBlkUIAppInfoAVCHD, process_blkUIAppInfoAVCHD());
    blockAt(m, start + tableOfPlayLists, kBlkTableOfPlay, [&] { return process_blkTableOfPlayLists(); });
    optionalBlockAt(m, start, makersPrivate, kBlkMakersPrivate,
                    [&] { return process_blkMakersPrivateData(kIndicatorINDX); });
    return m;
}

Value AAA_AvchdAnalyzer::process_blkUIAppInfoAVCHD() {
    Value m = NewMap();
    m.set(kItemLength, be(32));
    m.set(kBlkMakerID, be(16));
    m.set(kBlkModel, be(16));
    m.set(kBlkMakersPrivate, Item(256, Raw));
    be(12);
    m.set(kWriteProtect, be(1));
    m.set(kIs24, be(1));
    m.set(kIs50, be(1));
    m.set(kIs60, be(1));
    m.set(kThumbnailIndex, be(16));
    m.set(kTimeZone, Item(8, TimeZone));
    m.set(kTimeStamp, Item(56, DateTime));
    be(8);
    text(m, kCharacterSet, kFileName, 2040);
    // The byte count is widened to 64 bits before it is multiplied, since the number of bits can
    // exceed 32 bits: 536870912 bytes are 4294967296 bits.
    const uint64_t extra = static_cast<uint32_t>(be(32).asInt());
    m.set(kAdditionalData, Item(8 * extra, Raw));
    return m;
}

Value AAA_AvchdAnalyzer::titlePlaylists() {
    Value m = NewMap();
    m.set(kItemLength, be(32));
    const int64_t count = be(16).asInt();
    Value names = countedList(count, "playlist name list", [this](int64_t) {
        Value name = Value::Text(ItemString(40, 5));
        // A name fills 6 bytes: five characters and one skipped byte.
        be(8);
        return name;
    });
    if (count > 0) {
        m.set(kPlayListFileNames, std::move(names));
    }
    return m;
}

Value AAA_AvchdAnalyzer::process_blkTableOfPlayLists() {
    Value m = NewMap();
    m.set(kItemLength, be(32));
    // Two lists of the same form follow each other, so the order of these two calls decides which
    // one is stored as titles and which as menus.
    m.set(kPlaybackTitles, titlePlaylists());
    m.set(kPlaybackMenus, titlePlaylists());
    const int64_t count = be(16).asInt();
    // The folder is the same for all entries, so it is worked out once.
    const std::string folder = folderAbove(1);
    // The first entry that names a playlist file with an analysis, by path:
    // later entries that name the same file share what it drew from it, so
    // that an index naming one long playlist many times costs memory and
    // time of the entries plus the play items, not of their product.
    std::map<std::string, std::shared_ptr<const AVCHD_PlayList>> analysed;
    Value list = countedList(count, "movie playlist list", [this, &folder, &analysed](int64_t) {
        auto record = std::make_shared<AVCHD_PlayList>();
        const std::string name = ItemString(40, 5);
        const std::optional<std::string> path = nestedPath(folder, "PLAYLIST", name, "MPL");
        // Without a path the iterator is set to the end, which lets the code below treat an entry
        // with no file like one that was not found earlier. The name from the table is then stored
        // as it stands.
        const auto earlier = path ? analysed.find(*path) : analysed.end();
        const Value nested = path && earlier == analysed.end() ? nestedAnalysis(*path) : Value();
        record->setObject(Value::Text(path ? *path : name), kFileName);
        record->setObject(Item(8, PlayListAttribute), kPlayListAttribute);
        be(16);
        record->setObject(be(16), kPlayListRefToTitle);
        if (earlier != analysed.end()) {
            record->sharePlayList(*earlier->second);
        } else if (!nested.isNone()) {
            record->setObject(nested, kPlayList);
            // Only a playlist that gave an analysis is remembered. After a failed one, the next
            // entry with the same path calls nestedAnalysis again.
            analysed.emplace(*path, record);
        }
        return Value::Object(record);
    });
    if (count > 0) {
        m.set(kBlkMoviePlaylistPairs, std::move(list));
    }
    return m;
}

}  // namespace kavro::avscope
