// Every result code the AVI reader returns, with its text for logs.
// Operations report COM-style statuses (AVI_S_OK and the AVI_E_* values);
// the simple getters of AVIFileReader return kAVIGetterOk, or
// kAVIGetterNullOutput for a null output. Constants and a pure function:
// safe from any thread.
#pragma once

#include <cstdint>

using AVIStatus = int32_t;

constexpr AVIStatus AVI_S_OK = 0;
constexpr AVIStatus AVI_E_POINTER = static_cast<AVIStatus>(0x80004003u);     // a needed object is absent
constexpr AVIStatus AVI_E_FAIL = static_cast<AVIStatus>(0x80004005u);        // failure
constexpr AVIStatus AVI_E_INVALIDARG = static_cast<AVIStatus>(0x80070057u);  // bad argument

// Results of the simple getters.
constexpr int32_t kAVIGetterOk = 0;
constexpr int32_t kAVIGetterNullOutput = 1;  // an output pointer was null (or, for some, nothing to report)

namespace avireader {

// A short English text for any code above (a status or a getter result);
// "unknown AVI reader result" for any other value. Never null.
const char* ResultText(int32_t code);

}  // namespace avireader
