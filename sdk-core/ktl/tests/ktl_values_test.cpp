// Scalar values: the conversion table, writes, comparison and dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "kavro/ktl/ktl.h"

namespace {

struct ObjDeleter {
    void operator()(ktl_obj* o) const { ktl_obj_destroy(o); }
};
using Obj = std::unique_ptr<ktl_obj, ObjDeleter>;

Obj str(const char* s) {
    return Obj(ktl_string_createval(s));
}
Obj i32(int32_t v) {
    return Obj(ktl_int_createval(v));
}
Obj boolean(int32_t v) {
    return Obj(ktl_bool_createval(v));
}
Obj dbl(double v) {
    return Obj(ktl_double_createval(v));
}
Obj frac(int32_t n, int32_t d) {
    return Obj(ktl_fraction_createval(n, d));
}

std::string captureDump(const std::function<int()>& dump, int* rc = nullptr) {
    testing::internal::CaptureStdout();
    int r = dump();
    fflush(stdout);
    if (rc)
        *rc = r;
    return testing::internal::GetCapturedStdout();
}

TEST(KtlConvert, ToInt) {
    struct Case {
        const char* name;
        std::function<Obj()> make;
        int rc;
        int32_t value;
    } cases[] = {
        {"string", [] { return str("42"); }, 0, 42},
        {"string with tail stores and fails", [] { return str("12abc"); }, 1, 12},
        {"negative string", [] { return str("-7"); }, 0, -7},
        {"int", [] { return i32(-5); }, 0, -5},
        {"bool", [] { return boolean(1); }, 0, 1},
        {"double rounds half up", [] { return dbl(2.5); }, 0, 3},
        {"negative double truncates after +0.5", [] { return dbl(-2.5); }, 0, -2},
        {"huge double clamps", [] { return dbl(1e30); }, 0, INT32_MAX},
        {"fraction", [] { return frac(7, 2); }, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Obj o = c.make();
        int32_t v = -999;
        EXPECT_EQ(c.rc, ktl_obj_get(o.get(), KTL_TYPE_INT, &v, nullptr));
        EXPECT_EQ(c.value, v);
    }
    int marker = 0;
    Obj p(ktl_voidptr_createval(&marker));
    int32_t low = 0;
    EXPECT_EQ(0, ktl_obj_get(p.get(), KTL_TYPE_INT, &low, nullptr));
    EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&marker))), low);
}

TEST(KtlConvert, ToBool) {
    struct Case {
        const char* text;
        int32_t expect;
    } texts[] = {{"Off", 0}, {"NO", 0}, {"0", 0}, {"", 0},   {"FaLsE", 0},
                 {"yes", 1}, {"1", 1},  {"2", 1}, {"on", 1}, {"anything", 1}};
    for (const auto& c : texts) {
        SCOPED_TRACE(c.text);
        Obj o = str(c.text);
        int32_t v = -1;
        EXPECT_EQ(0, ktl_obj_get_bool(o.get(), &v));
        EXPECT_EQ(c.expect, v);
    }
    int32_t v = -1;
    EXPECT_EQ(0, ktl_obj_get_bool(dbl(0.4).get(), &v));
    EXPECT_EQ(0, v);
    EXPECT_EQ(0, ktl_obj_get_bool(dbl(0.5).get(), &v));
    EXPECT_EQ(1, v);
    EXPECT_EQ(0, ktl_obj_get_bool(frac(0, 3).get(), &v));
    EXPECT_EQ(0, v);
    EXPECT_EQ(1, ktl_obj_get_bool(Obj(ktl_voidptr_createval(nullptr)).get(), &v));
}

TEST(KtlConvert, ToText) {
    struct Case {
        const char* name;
        std::function<Obj()> make;
        const char* expect;
    } cases[] = {
        {"string", [] { return str("hello"); }, "hello"},    {"int", [] { return i32(-12); }, "-12"},
        {"bool", [] { return boolean(7); }, "true"},         {"double", [] { return dbl(1.5); }, "1.500000"},
        {"fraction", [] { return frac(1, 3); }, "0.333333"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buf[32];
        EXPECT_EQ(0, ktl_obj_get_string(c.make().get(), buf, sizeof buf));
        EXPECT_STREQ(c.expect, buf);
    }
}

TEST(KtlConvert, TextGettersAreBoundedAndTerminated) {
    Obj s = str("abcdefgh");
    char buf[5];
    memset(buf, 'X', sizeof buf);
    EXPECT_EQ(0, ktl_string_get(s.get(), buf, sizeof buf));
    EXPECT_STREQ("abcd", buf);
    memset(buf, 'X', sizeof buf);
    EXPECT_EQ(0, ktl_obj_get_string(s.get(), buf, sizeof buf));
    EXPECT_STREQ("abcd", buf);
    memset(buf, 'X', sizeof buf);
    EXPECT_EQ(0, ktl_obj_get_string(i32(1234567).get(), buf, sizeof buf));
    EXPECT_STREQ("1234", buf);
    EXPECT_EQ(0, ktl_obj_get_string(dbl(1.25).get(), buf, sizeof buf));
    EXPECT_STREQ("1.25", buf);
    EXPECT_EQ(1, ktl_string_get(s.get(), buf, 0));
    int zero = 0;
    EXPECT_EQ(1, ktl_obj_get(s.get(), KTL_TYPE_STRING, buf, &zero));
    EXPECT_EQ(1, ktl_obj_get(s.get(), KTL_TYPE_STRING, buf, nullptr));
}

TEST(KtlConvert, ToDoubleFractionAndPointers) {
    double d = 0;
    EXPECT_EQ(0, ktl_double_get(str("7.9").get(), &d));
    EXPECT_EQ(7.0, d);
    EXPECT_EQ(1, ktl_double_get(str("3x").get(), &d));
    EXPECT_EQ(3.0, d);
    EXPECT_EQ(0, ktl_double_get(frac(1, 4).get(), &d));
    EXPECT_EQ(0.25, d);
    EXPECT_EQ(0, ktl_double_get(i32(9).get(), &d));
    EXPECT_EQ(9.0, d);

    int32_t n = 0, den = 0;
    EXPECT_EQ(0, ktl_fraction_get(dbl(0.3333).get(), &n, &den));
    EXPECT_EQ(333, n);
    EXPECT_EQ(1000, den);
    EXPECT_EQ(0, ktl_fraction_get(frac(5, 8).get(), &n, &den));
    EXPECT_EQ(5, n);
    EXPECT_EQ(8, den);
    EXPECT_EQ(1, ktl_fraction_get(str("4z").get(), &n, &den));
    EXPECT_EQ(4, n);
    EXPECT_EQ(1, ktl_fraction_get(frac(1, 2).get(), &n, nullptr));

    Obj s = str("abc");
    char* ptr = nullptr;
    EXPECT_EQ(0, ktl_obj_get(s.get(), KTL_TYPE_STRINGPTR, &ptr, nullptr));
    EXPECT_EQ(s->value.s, ptr);
    EXPECT_EQ(1, ktl_obj_get(i32(1).get(), KTL_TYPE_STRINGPTR, &ptr, nullptr));
    void* vp = nullptr;
    EXPECT_EQ(1, ktl_obj_get_voidptr(s.get(), &vp));
    ktl_obj* self = nullptr;
    EXPECT_EQ(0, ktl_obj_get(s.get(), KTL_TYPE_OBJECT, &self, nullptr));
    EXPECT_EQ(s.get(), self);
    EXPECT_EQ(1, ktl_obj_get_list(s.get(), &self));
    EXPECT_EQ(1, ktl_obj_get(nullptr, KTL_TYPE_INT, &n, nullptr));
    EXPECT_EQ(1, ktl_obj_get(s.get(), 99, &n, nullptr));
}

TEST(KtlSet, WritesMatchTheObjectsKind) {
    Obj s = str("old");
    int max = 3;
    EXPECT_EQ(0, ktl_obj_set(s.get(), KTL_TYPE_STRING, "abcdef", &max));
    EXPECT_STREQ("abc", s->value.s);
    EXPECT_EQ(1, ktl_obj_set(s.get(), KTL_TYPE_STRING, "x", nullptr));
    int32_t v = 5;
    // A number never lands on top of a string's own text.
    EXPECT_EQ(1, ktl_obj_set(s.get(), KTL_TYPE_INT, &v, nullptr));
    EXPECT_EQ(1, ktl_obj_set(s.get(), KTL_TYPE_STRINGPTR, "foreign", nullptr));
    EXPECT_STREQ("abc", s->value.s);
    EXPECT_EQ(0, ktl_obj_set(s.get(), 42, &v, nullptr));
    EXPECT_EQ(0, ktl_obj_set(s.get(), KTL_TYPE_OBJECT, &v, nullptr));

    Obj i = i32(1);
    EXPECT_EQ(0, ktl_int_set(i.get(), 77));
    EXPECT_EQ(77, i->value.i);
    Obj f = frac(1, 2);
    EXPECT_EQ(0, ktl_fraction_set(f.get(), 3, 4));
    EXPECT_EQ(3, f->value.f.numerator);
    EXPECT_EQ(4, f->value.f.denominator);
    Obj d = dbl(1);
    EXPECT_EQ(0, ktl_double_set(d.get(), 2.25));
    EXPECT_EQ(2.25, d->value.d);
    EXPECT_EQ(0, ktl_string_set(s.get(), nullptr));
    int size = 0;
    EXPECT_EQ(0, ktl_obj_size(s.get(), &size));
    EXPECT_EQ(-1, size);
    EXPECT_EQ(1, ktl_string_destroy(i.get()));
}

TEST(KtlCompare, Bits) {
    Obj a = str("x"), b = str("x"), c = str("y");
    EXPECT_EQ(KTL_CMP_SAME_TYPE | KTL_CMP_EQUAL, ktl_obj_compare(a.get(), b.get()));
    EXPECT_EQ(KTL_CMP_SAME_TYPE, ktl_obj_compare(a.get(), c.get()));
    EXPECT_EQ(KTL_CMP_SAME_TYPE | KTL_CMP_EQUAL | KTL_CMP_SAME_POINTER, ktl_obj_compare(a.get(), a.get()));
    EXPECT_EQ(0, ktl_obj_compare(a.get(), i32(1).get()));
    EXPECT_EQ(KTL_CMP_SAME_TYPE | KTL_CMP_LESS, ktl_obj_compare(i32(1).get(), i32(2).get()));
    EXPECT_EQ(KTL_CMP_SAME_TYPE | KTL_CMP_GREATER, ktl_obj_compare(i32(3).get(), i32(2).get()));
    EXPECT_EQ(KTL_CMP_EQUAL, ktl_obj_compare(i32(1).get(), boolean(1).get()));
    EXPECT_EQ(KTL_CMP_EQUAL, ktl_obj_compare(dbl(0.5).get(), frac(1, 2).get()));
    EXPECT_EQ(KTL_CMP_LESS, ktl_obj_compare(i32(0).get(), dbl(0.25).get()));
    int x = 0;
    Obj p(ktl_voidptr_createval(&x)), q(ktl_voidptr_createval(&x));
    EXPECT_EQ(KTL_CMP_SAME_TYPE | KTL_CMP_SAME_POINTER, ktl_obj_compare(p.get(), q.get()));
    EXPECT_EQ(0, ktl_obj_compare(nullptr, p.get()));
}

TEST(KtlDump, Lines) {
    int marker = 0;
    char ptrLine[64];
    snprintf(ptrLine, sizeof ptrLine, "ktl_voidptr:%p\n", static_cast<void*>(&marker));
    struct Case {
        const char* name;
        std::function<Obj()> make;
        std::function<int(ktl_obj*)> dump;
        int rc;
        std::string out;
    } cases[] = {
        {"string", [] { return str("hi"); }, ktl_string_dump, 0, "ktl_string:hi\n"},
        {"string without text", [] { return str(nullptr); }, ktl_string_dump, 1, ""},
        {"int", [] { return i32(-3); }, ktl_int_dump, 0, "ktl_int:-3\n"},
        {"bool", [] { return boolean(1); }, ktl_bool_dump, 0, "ktl_bool:true\n"},
        {"bool through its table (no dump slot)", [] { return boolean(0); }, ktl_obj_dump, 1, ""},
        {"double", [] { return dbl(0.5); }, ktl_double_dump, 0, "ktl_double:0.500000\n"},
        {"fraction", [] { return frac(2, 3); }, ktl_obj_dump, 0, "ktl_fraction:2/3\n"},
        {"voidptr", [&] { return Obj(ktl_voidptr_createval(&marker)); }, ktl_obj_dump, 0, ptrLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Obj o = c.make();
        int rc = -1;
        EXPECT_EQ(c.out, captureDump([&] { return c.dump(o.get()); }, &rc));
        EXPECT_EQ(c.rc, rc);
    }
}

TEST(KtlObject, CreateCopyAndSerialize) {
    int32_t n = 3, d = 4;
    Obj f(ktl_obj_create(KTL_TYPE_FRACTION, &n, &d));
    ASSERT_TRUE(f);
    EXPECT_EQ(KTL_TYPE_FRACTION, f->type);
    EXPECT_EQ(4, f->value.f.denominator);
    EXPECT_EQ(nullptr, ktl_obj_create(99, &n, nullptr));
    EXPECT_EQ(nullptr, ktl_obj_create(KTL_TYPE_INT, nullptr, nullptr));

    Obj s = str("deep");
    Obj copy(ktl_obj_create(KTL_TYPE_OBJECT, s.get(), nullptr));
    ASSERT_TRUE(copy);
    EXPECT_STREQ("deep", copy->value.s);
    EXPECT_NE(s->value.s, copy->value.s);

    // Copy into an existing object of another type releases the old value.
    Obj target = str("was a string");
    EXPECT_EQ(0, ktl_obj_copy(i32(8).get(), target.get()));
    EXPECT_EQ(KTL_TYPE_INT, target->type);
    EXPECT_EQ(8, target->value.i);

    char buf[8] = "keep";
    EXPECT_EQ(0, ktl_obj_serialize_json(s.get(), buf, sizeof buf));
    EXPECT_EQ(0, ktl_obj_serialize_xml(s.get(), buf, sizeof buf));
    EXPECT_STREQ("keep", buf);

    ktl_obj* bare = ktl_obj_alloc();
    EXPECT_EQ(0, bare->type);
    EXPECT_EQ(1, ktl_obj_dump(bare));
    EXPECT_EQ(0, ktl_obj_copy_vtable(s.get(), bare));
    EXPECT_EQ(nullptr, bare->vt.init);
    EXPECT_EQ(s->vt.destroy, bare->vt.destroy);
    ktl_free(bare);
}

}  // namespace
