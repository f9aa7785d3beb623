// What the request core reads of the debug object.
#pragma once

namespace merovia {

// The sink mode bits as stored (0 without a debug object), read under the
// debug object's lock.
unsigned int debugModeBits();

}  // namespace merovia
