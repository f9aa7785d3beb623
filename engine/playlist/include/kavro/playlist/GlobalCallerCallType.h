// Callback objects through which the engine tells its clients of changes
// (play head moved, properties changed) or asks them for something (a
// missing media file, a missing font). A client derives from one of these
// kinds and hands an object to the engine, which keeps its own heap copy
// (`Duplicate()`), finds it again by `Equivalent()` and calls it.
//
// Ownership: whoever stores a duplicate deletes it through the virtual
// destructor. Threading: the engine calls an object from whichever thread
// raised the notification; the receiver synchronises itself.
#pragma once

#include <cstdint>
#include <string>

class GlobalCallerCallTypeBase {
public:
    virtual ~GlobalCallerCallTypeBase() = default;
    // Delivers the notification or the question.
    virtual void Call() = 0;
    // Whether `other` stands for the same receiver.
    virtual bool Equivalent(GlobalCallerCallTypeBase* other) = 0;
};

// A notification without an argument.
class GlobalCallerCallTypeProcedure : public GlobalCallerCallTypeBase {
public:
    // A heap copy the caller owns, or null.
    virtual GlobalCallerCallTypeProcedure* Duplicate() = 0;
};

// A notification carrying one value, set by SetArg0 before Call.
template <typename T, typename Self>
class GlobalCallerCallTypeArgProcedure : public GlobalCallerCallTypeBase {
public:
    virtual void SetArg0(T value) { arg0_ = value; }
    virtual T GetArg0() { return arg0_; }
    // A heap copy the caller owns, or null.
    virtual Self* Duplicate() = 0;

protected:
    T arg0_{};
};

class GlobalCallerCallType_double_Procedure
    : public GlobalCallerCallTypeArgProcedure<double, GlobalCallerCallType_double_Procedure> {};

class GlobalCallerCallType_uint32_t_Procedure
    : public GlobalCallerCallTypeArgProcedure<uint32_t, GlobalCallerCallType_uint32_t_Procedure> {};

// Asked for a replacement when a media file is missing: the engine fills the
// missing name and where the receiver writes the replacement, then calls.
class GlobalCallerCallType_FileNameQuery_Procedure : public GlobalCallerCallTypeBase {
public:
    virtual GlobalCallerCallType_FileNameQuery_Procedure* Duplicate() = 0;

    std::string fileName;
    std::string* replacement = nullptr;
};

// Asked when a title's font is missing: the font's file name and its
// system-specific token in, a new name and token out.
class GlobalCallerCallType_FontPropertiesQuery_Procedure : public GlobalCallerCallTypeBase {
public:
    virtual GlobalCallerCallType_FontPropertiesQuery_Procedure* Duplicate() = 0;

    std::string fontName;
    std::string fontToken;
    std::string* newFontName = nullptr;
    std::string* newFontToken = nullptr;
};
