/*
 * Exercises the data a bus message carries, from the Base64 codec up to the message object. Bytes
 * pass from a buffer type through the codec into a JSON string member and back, and the message
 * type holds text or raw bytes together with its qos and retain values. Much of the checking is
 * about ownership: copies must have their own bytes, while a parsed JSON tree is shared between
 * copies until one of them gets a new text. Refused input is expected to give null, an empty value
 * or an ignored call.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kavro/json/cJSON.h"
#include "kavro/msgbus/BinaryData.h"
#include "kavro/msgbus/PVMsgBusMessage.h"
#include "kavro/msgbus/SerializableObj.h"

using PVMessageBus::BinaryDataValueObj;

namespace {

std::string encode(const std::string& bytes) {
    BinaryData d(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    return sBase64Encoder.encodeData(d);
}

// Takes ownership of the decoded object. A null result and empty data both return an empty string,
// so `ok` is what tells a refusal apart.
std::string decode(const std::string& text, bool* ok) {
    std::unique_ptr<BinaryData> d(sBase64Encoder.decodeData(text));
    *ok = d != nullptr;
    return d ? std::string(reinterpret_cast<const char*>(d->data), static_cast<size_t>(d->size)) : std::string();
}

TEST(Base64, KnownTexts) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The last case needs its explicit length, since the literal starts with a NUL. Its bits 00 ff
    // fe split into the values 0, 15, 63 and 62, which are A, P, / and +, so both non-alphanumeric
    // characters are covered.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\xff\xfe", 3), "AP/+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(encode(c.bytes), c.text);
        bool ok = false;
        EXPECT_EQ(decode(c.text, &ok), c.bytes);
        // Empty text decodes to null, not to an empty object, so the first case expects `ok` to be
        // false.
        EXPECT_EQ(ok, !c.bytes.empty());
    }
}

TEST(Base64, RoundTripsEveryByteAndLength) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // Lengths 1, 8, 15 and so on leave remainders 1, 2 and 0 when divided by 3, which covers two,
    // one and no padding characters.
    for (size_t n = 1; n <= all.size(); n += 7) {
        bool ok = false;
        EXPECT_EQ(decode(encode(all.substr(0, n)), &ok), all.substr(0, n));
        EXPECT_TRUE(ok);
    }
}

TEST(Base64, InvalidTexts) {
    // Starts as true so that the first check proves decode() really wrote it.
    bool ok = true;
    decode("Zm9", &ok);  // not a multiple of 4
    EXPECT_FALSE(ok);
    decode("", &ok);
    EXPECT_FALSE(ok);

    size_t size = 99;
    EXPECT_EQ(base64_decode(nullptr, 4, &size), nullptr);
    EXPECT_EQ(base64_decode("abcde", 5, &size), nullptr);

    // Any byte value outside the alphabet decodes without reading outside
    // the table; the result keeps the size the padding gives.
    for (int b = 0; b < 256; ++b) {
        // The array has no terminator, so the length is passed. Where char is signed, bytes from
        // 128 up are negative and would index before the table if not converted first. One '='
        // takes one byte off the three of a group, hence size 2.
        const char text[4] = {static_cast<char>(b), static_cast<char>(255 - b), 'A', '='};
        unsigned char* out = base64_decode(text, 4, &size);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(size, 2u);
        // The decoder's buffer belongs to the caller and is released with free(), not delete.
        std::free(out);
    }
}

TEST(Base64, CleanupRebuildsTable) {
    bool ok = false;
    EXPECT_EQ(decode("Zm9v", &ok), "foo");
    base64_cleanup();
    // A second cleanup with nothing left to release must do no harm, and the next decode must
    // build the table again.
    base64_cleanup();
    EXPECT_EQ(decode("Zm9vYmFy", &ok), "foobar");
}

TEST(BinaryData, Construction) {
    BinaryData none;
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.size, 0);
    BinaryData zeros(3);
    ASSERT_EQ(zeros.size, 3);
    // The OR is zero only if all three bytes are, so a sized buffer starts cleared.
    EXPECT_EQ(zeros.data[0] | zeros.data[1] | zeros.data[2], 0);
    BinaryData negative(-1);
    EXPECT_EQ(negative.data, nullptr);

    const uint8_t src[] = {1, 2, 3};
    BinaryData copy(src, 3);
    BinaryData fromNull(nullptr, 3);
    BinaryData fromZero(src, 0);
    EXPECT_EQ(copy.size, 3);
    EXPECT_NE(copy.data, src);
    EXPECT_EQ(fromNull.size, 0);
    EXPECT_EQ(fromZero.size, 0);

    copy.setData(nullptr, 5);  // ignored
    copy.setData(src, 0);      // ignored
    EXPECT_EQ(copy.size, 3);
    copy.setData(src + 1, 2);
    EXPECT_EQ(copy.size, 2);
    EXPECT_EQ(copy.data[0], 2);

    BinaryData other(copy);
    // Replaces two bytes by three, so the target needs a new buffer of its own and must not take
    // over the source's pointer.
    other = zeros;
    EXPECT_EQ(other.size, 3);
    EXPECT_NE(other.data, zeros.data);
}

TEST(BinaryDataValueObj, WritesAndReadsBase64) {
    const uint8_t bytes[] = {0xde, 0xad, 0xbe, 0xef};
    BinaryDataValueObj v("blob");
    EXPECT_EQ(v.getVal(), nullptr);
    v.setData(bytes, 4);
    ASSERT_NE(v.getVal(), nullptr);
    EXPECT_EQ(v.getVal()->size, 4);

    cJSON* out = cJSON_CreateObject();
    v.serialize(out);
    // Four bytes are one full group of three plus a single byte, which is why the text ends in two
    // padding characters.
    EXPECT_STREQ(cJSON_GetObjectItem(out, "blob")->valuestring, "3q2+7w==");

    BinaryDataValueObj back("blob");
    back.deserialize(out);
    ASSERT_NE(back.getVal(), nullptr);
    EXPECT_EQ(0, std::memcmp(back.getVal()->data, bytes, 4));
    // The tree can go here because the decoded bytes live in `back`, which is still used below.
    cJSON_Delete(out);

    // Copies own their bytes.
    BinaryDataValueObj copy(back);
    EXPECT_NE(copy.getVal(), back.getVal());
    copy = v;
    EXPECT_EQ(copy.getVal()->size, 4);

    BinaryData source(bytes, 2);
    BinaryDataValueObj fromVal("b");
    fromVal.setVal(&source);
    // setVal() copies what it is given. The source is a local object, so keeping its address would
    // leave the member dangling.
    EXPECT_NE(fromVal.getVal(), &source);
    EXPECT_EQ(fromVal.getVal()->size, 2);
}

TEST(BinaryDataValueObj, InvalidTextGivesEmptySetValue) {
    cJSON* in = cJSON_Parse(R"({"a":"abc","b":7,"c":""})");
    BinaryDataValueObj a("a"), b("b"), c("c");
    // An old value makes the failed decode visible: "abc" is not a multiple of 4 and must replace
    // this byte with empty data, not leave it in place.
    const uint8_t old[] = {1};
    a.setData(old, 1);
    a.deserialize(in);
    b.deserialize(in);
    c.deserialize(in);
    ASSERT_NE(a.getVal(), nullptr);
    EXPECT_EQ(a.getVal()->size, 0);
    EXPECT_TRUE(a.isSet());
    // A number is not taken as a value at all, unlike an undecodable string, which sets the member
    // to empty.
    EXPECT_FALSE(b.isSet());
    EXPECT_TRUE(c.isSet());
    EXPECT_EQ(c.getVal()->size, 0);

    cJSON* out = cJSON_CreateObject();
    a.serialize(out);
    EXPECT_STREQ(cJSON_GetObjectItem(out, "a")->valuestring, "");
    cJSON_Delete(out);
    cJSON_Delete(in);
}

// A text's length counts its terminating NUL: "x" gives 2 and an empty string gives 1, whereas a
// message that was never given a text has 0.
TEST(BusMessage, TextPayloadCarriesItsNul) {
    PVMsgBusMessage m("x", 2, 0);
    EXPECT_EQ(m.getMessageLength(), 2);
    const std::string s = m.getMessageAsString();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], 'x');
    EXPECT_EQ(s[1], '\0');
    EXPECT_EQ(m.getQos(), 2);
    EXPECT_EQ(m.getRetain(), 0);

    PVMsgBusMessage empty;
    EXPECT_EQ(empty.getMessageLength(), 0);
    EXPECT_EQ(empty.getMessageAsString(), "");
    EXPECT_EQ(empty.setMessage(std::string()), 0);
    EXPECT_EQ(empty.getMessageLength(), 1);
}

TEST(BusMessage, CopiesAreSeparate) {
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    PVMsgBusMessage m(bytes, 10, 1, 1);
    uint8_t buffer[4] = {};
    // The size goes in as the buffer's capacity and comes out as the number of bytes copied: 4 of
    // 10 here, and 10 for the 16-byte buffer below.
    int size = 4;
    EXPECT_EQ(m.getMessage(buffer, &size), 0);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(buffer[3], 3);
    uint8_t big[16] = {};
    size = 16;
    m.getMessage(big, &size);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(m.getMessage(buffer, nullptr), 1);

    PVMsgBusMessage copy(m);
    std::unique_ptr<PVMsgBusMessage> dup(m.duplicate());
    PVMsgBusMessage assigned;
    assigned = m;
    // The original changes only after all three copies exist, so any shared state would show up in
    // the loop.
    m.setMessage("changed");
    m.setQos(0);
    m.setRetain(0);
    for (const PVMsgBusMessage* c : {&copy, dup.get(), &assigned}) {
        EXPECT_EQ(c->getMessageLength(), 10);
        EXPECT_EQ(c->getMessageAsString(), std::string(reinterpret_cast<const char*>(bytes), 10));
        EXPECT_EQ(c->getQos(), 1);
        EXPECT_EQ(c->getRetain(), 1);
    }
    EXPECT_EQ(m.getMessageLength(), 8);

    // A negative length or a null pointer gives an empty message.
    PVMsgBusMessage bad(bytes, -3, 0, 0);
    EXPECT_EQ(bad.getMessageLength(), 0);
    bad.setMessage(nullptr, 5);
    EXPECT_EQ(bad.getMessageLength(), 0);
}

TEST(BusMessage, ParsedTreeGoesWithItsTextOnly) {
    PVMsgBusMessage m(R"({"a":1})", 2, 0);
    EXPECT_EQ(m.getParsedText(), nullptr);
    // cJSON_Delete() takes a non-const pointer, so the deleter casts the const away. The shared
    // pointer frees the tree when its last holder lets go.
    std::shared_ptr<const cJSON> tree(cJSON_Parse(R"({"a":1})"),
                                      [](const cJSON* t) { cJSON_Delete(const_cast<cJSON*>(t)); });
    m.setParsedText(tree);
    PVMsgBusMessage copy(m);
    std::unique_ptr<PVMsgBusMessage> dup(m.duplicate());
    PVMsgBusMessage assigned;
    assigned = m;
    for (const PVMsgBusMessage* c : {&m, &copy, dup.get(), &assigned})
        EXPECT_EQ(c->getParsedText(), tree.get());
    // A new text makes the tree stale: it is dropped, the copies keep theirs.
    m.setMessage(R"({"a":2})");
    EXPECT_EQ(m.getParsedText(), nullptr);
    // The overload for raw bytes has to drop the tree as well, not just the one for text.
    copy.setMessage(reinterpret_cast<const uint8_t*>("x"), 1);
    EXPECT_EQ(copy.getParsedText(), nullptr);
    // Assignment also carries over the absence of a tree; keeping the old one would pair it with
    // the wrong text.
    assigned = m;
    EXPECT_EQ(assigned.getParsedText(), nullptr);
    EXPECT_EQ(dup->getParsedText(), tree.get());
}

}  // namespace
